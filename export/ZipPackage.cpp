#include "export/ZipPackage.h"

#include "export/GsfSupport.h"

#include <gsf/gsf-outfile-zip.h>

namespace workbook {
namespace {

// libgsf shows the archive as a tree of folders; we keep the flat names the package uses.
bool ReadFolder(GsfInfile* dir, const std::string& prefix, std::vector<ZipMember>& out, std::string& error)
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
            if (!ReadFolder(GSF_INFILE(child.get()), full + "/", out, error))
                return false;
            continue;
        }
        ZipMember m;
        m.name = std::move(full);
        if (!ReadInputData(child.get(), m.data)) {
            error = "the member \"" + m.name + "\" of the zip archive cannot be read";
            return false;
        }
        out.push_back(std::move(m));
    }
    return true;
}

}  // namespace

bool ReadZip(std::string_view bytes, std::vector<ZipMember>& out, std::string& error)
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
    return ReadFolder(zip.get(), "", out, error);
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
            if (!m.data.empty() &&
                !gsf_output_write(child.get(), m.data.size(), reinterpret_cast<const guint8*>(m.data.data()))) {
                error = "cannot write \"" + m.name + "\" into the zip archive";
                ok = false;
            }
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
    if (!gsf_output_is_closed(sink.get()) && !gsf_output_close(sink.get()) && ok) {
        error = "cannot finish the zip archive";
        ok = false;
    }
    if (!ok)
        return false;
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    out.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(gsf_output_size(sink.get())));
    return true;
}

}  // namespace workbook
