/*
 * Moves a package between a byte buffer and a list of named members through libgsf's zip reader
 * and writer. Reading walks the archive's folder tree twice. First ChargeSizes charges every
 * member's declared unpacked size against a copy of the budget, and the archive is refused if the
 * total is over. Then ReadFolder reads each member under a flat '/'-joined name, charging the real
 * budget as it reads. Writing adds each member deflated, in list order, and copies the finished
 * memory output into out.
 */
#include "export/ZipPackage.h"

#include "export/GsfSupport.h"
#include "export/WorkbookLimits.h"

#include <gsf/gsf-outfile-zip.h>

namespace workbook {
namespace {

constexpr const char* kTooLarge = "the members of the zip archive are too large once unpacked";

// The unpacked sizes the archive's directory gives, charged before anything is inflated: a bomb
// is refused without reading a byte of it.
bool ChargeSizes(GsfInfile* dir, ReadBudget& budget)
{
    int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        GsfPtr<GsfInput> child(gsf_infile_child_by_index(dir, i));
        if (!child)
            continue;  // reported when it is read
        // A child counts as a folder when libgsf gives it a child count of zero or more. Only
        // members with a positive size are charged.
        if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
            if (!ChargeSizes(GSF_INFILE(child.get()), budget))
                return false;
        } else if (gsf_input_size(child.get()) > 0 &&
                   !budget.Take(static_cast<std::uint64_t>(gsf_input_size(child.get())))) {
            return false;
        }
    }
    return true;
}

// libgsf shows the archive as a tree of folders; we keep the flat names the package uses.
bool ReadFolder(GsfInfile* dir, const std::string& prefix, std::vector<ZipMember>& out, std::string& error,
                ReadBudget& budget)
{
    int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        GsfPtr<GsfInput> child(gsf_infile_child_by_index(dir, i));
        const char* name = gsf_infile_name_by_index(dir, i);
        if (!child || name == nullptr) {
            error = "a member of the zip archive cannot be opened";
            return false;
        }
        std::string full = prefix + name;
        int kids = GSF_IS_INFILE(child.get()) ? gsf_infile_num_children(GSF_INFILE(child.get())) : -1;
        if (kids >= 0) {
            if (!ReadFolder(GSF_INFILE(child.get()), full + "/", out, error, budget))
                return false;
            continue;
        }
        ZipMember m;
        m.name = std::move(full);
        if (!ReadInputData(child.get(), m.data, budget)) {
            // A read stopped by the budget reports the size error instead of naming the member,
            // and budget.exceeded tells the caller which case it was.
            error = budget.exceeded ? kTooLarge : "the member \"" + m.name + "\" of the zip archive cannot be read";
            return false;
        }
        out.push_back(std::move(m));
    }
    return true;
}

}  // namespace

bool ReadZip(std::string_view bytes, std::vector<ZipMember>& out, std::string& error)
{
    ReadBudget budget{kMaxUnpackedBytes};
    return ReadZip(bytes, out, error, budget);
}

bool ReadZip(std::string_view bytes, std::vector<ZipMember>& out, std::string& error, ReadBudget& budget)
{
    EnsureGsfReady();
    out.clear();
    GsfPtr<GsfInput> input(
        gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()), static_cast<gsf_off_t>(bytes.size()), FALSE));
    GError* rawErr = nullptr;
    GsfPtr<GsfInfile> zip(gsf_infile_zip_new(input.get(), &rawErr));
    GErrorPtr err(rawErr);
    if (!zip) {
        error = err ? err->message : "not a zip archive";
        return false;
    }
    // The declared sizes are charged to a copy, so the real budget is charged once, by the bytes
    // actually read. An over-large directory still marks the caller's budget as exceeded.
    ReadBudget sizes = budget;
    if (!ChargeSizes(zip.get(), sizes)) {
        budget.exceeded = true;
        error = kTooLarge;
        return false;
    }
    return ReadFolder(zip.get(), "", out, error, budget);
}

bool WriteZip(const std::vector<ZipMember>& members, std::string& out, std::string& error)
{
    EnsureGsfReady();
    GsfPtr<GsfOutput> sink(gsf_output_memory_new());
    bool ok = true;
    {
        GError* rawErr = nullptr;
        GsfPtr<GsfOutfile> zip(gsf_outfile_zip_new(sink.get(), &rawErr));
        GErrorPtr err(rawErr);
        if (!zip) {
            error = err ? err->message : "cannot start a zip archive";
            return false;
        }
        for (const ZipMember& m : members) {
            // Office is known to reject or repair packages with ZIP64 records, which no part
            // of ours needs; say so rather than let the writer guess from an unknown size.
            GsfPtr<GsfOutput> child(gsf_outfile_new_child_full(zip.get(), m.name.c_str(), FALSE, "compression-level",
                                                               GSF_ZIP_DEFLATED, "deflate-level", 1, "zip64", FALSE, nullptr));
            if (!child) {
                error = "cannot add \"" + m.name + "\" to the zip archive";
                ok = false;
                break;
            }
            // An empty member is created and closed without a write.
            if (!m.data.empty() &&
                !gsf_output_write(child.get(), m.data.size(), reinterpret_cast<const guint8*>(m.data.data()))) {
                error = "cannot write \"" + m.name + "\" into the zip archive";
                ok = false;
            }
            // The child is closed even after a failed write. The && ok keeps the first error
            // message instead of a later one.
            if (!gsf_output_close(child.get()) && ok) {
                error = "cannot finish \"" + m.name + "\" in the zip archive";
                ok = false;
            }
            if (!ok)
                break;
        }
        if (!gsf_output_close(GSF_OUTPUT(zip.get())) && ok) {
            error = "cannot finish the zip archive";
            ok = false;
        }
    }
    // The sink is closed here only if closing the zip writer left it open. A close failure counts
    // only when nothing failed earlier.
    if (!gsf_output_is_closed(sink.get()) && !gsf_output_close(sink.get()) && ok) {
        error = "cannot finish the zip archive";
        ok = false;
    }
    if (!ok)
        return false;
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    // The bytes are copied, since the memory output owns them and is released on return.
    out.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(gsf_output_size(sink.get())));
    return true;
}

}  // namespace workbook
