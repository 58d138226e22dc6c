/*
 * Loads an OLE2 compound file from memory into a CompoundFile tree and writes such a tree back,
 * both through libgsf. ReadChildren and WriteChildren walk storages recursively, carrying each
 * stream's bytes and each storage's class id, so reading and then writing reproduces the tree. One
 * ReadBudget is passed by reference through the whole read, so its limit covers all streams
 * together. On write, each child is closed after its content, and the first error met is the one
 * reported.
 */
#include "export/CompoundFile.h"

#include "export/GsfSupport.h"
#include "export/WorkbookLimits.h"

#include <strings.h>

namespace workbook {
namespace {

bool ReadChildren(GsfInfile* dir, std::vector<CompoundEntry>& out, std::string& error, ReadBudget& budget)
{
    int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        GsfPtr<GsfInput> child(gsf_infile_child_by_index(dir, i));
        const char* name = gsf_infile_name_by_index(dir, i);
        if (!child || name == nullptr) {
            error = "a stream of the compound file cannot be opened";
            return false;
        }
        CompoundEntry entry;
        entry.name = name;
        // A child that is not an infile gets -1 and is read as a stream; an infile with 0 children
        // still counts as a storage.
        int kids = GSF_IS_INFILE(child.get()) ? gsf_infile_num_children(GSF_INFILE(child.get())) : -1;
        if (kids >= 0) {
            entry.isStorage = true;
            gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.get()), entry.clsid.data());
            if (!ReadChildren(GSF_INFILE(child.get()), entry.children, error, budget))
                return false;
        } else if (!ReadInputData(child.get(), entry.data, budget)) {
            // budget.exceeded separates a read stopped by the size limit from one that failed, and
            // so picks the message.
            error = budget.exceeded ? "the streams of the compound file are too large"
                                    : "the stream \"" + entry.name + "\" of the compound file cannot be read";
            return false;
        }
        out.push_back(std::move(entry));
    }
    return true;
}

bool WriteChildren(GsfOutfile* dir, const std::vector<CompoundEntry>& entries, std::string& error)
{
    for (const CompoundEntry& e : entries) {
        GsfPtr<GsfOutput> child(gsf_outfile_new_child(dir, e.name.c_str(), e.isStorage));
        if (!child) {
            error = "cannot add \"" + e.name + "\" to the compound file";
            return false;
        }
        bool ok = true;
        if (e.isStorage) {
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child.get()), e.clsid.data());
            ok = WriteChildren(GSF_OUTFILE(child.get()), e.children, error);
        } else if (!e.data.empty()) {
            ok = gsf_output_write(child.get(), e.data.size(), reinterpret_cast<const guint8*>(e.data.data()));
            if (!ok)
                error = "cannot write the stream \"" + e.name + "\"";
        }
        // The child is closed even after a failed write, but a close failure only sets the error
        // when nothing failed before, keeping the first cause. A stream with empty data is created
        // and closed with nothing written.
        if (!gsf_output_close(child.get()) && ok) {
            error = "cannot finish the stream \"" + e.name + "\"";
            ok = false;
        }
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

CompoundEntry* CompoundFile::FindStream(std::string_view name)
{
    // Only top-level streams are searched, and the first match wins. Sizes are compared first, so
    // strncasecmp over name.size() bytes compares the whole names.
    for (CompoundEntry& e : children)
        if (!e.isStorage && e.name.size() == name.size() &&
            ::strncasecmp(e.name.data(), name.data(), name.size()) == 0)
            return &e;
    return nullptr;
}

bool ReadCompoundFile(std::string_view bytes, CompoundFile& out, std::string& error)
{
    // Each call without a budget starts a fresh one of kMaxUnpackedBytes.
    ReadBudget budget{kMaxUnpackedBytes};
    return ReadCompoundFile(bytes, out, error, budget);
}

bool ReadCompoundFile(std::string_view bytes, CompoundFile& out, std::string& error, ReadBudget& budget)
{
    EnsureGsfReady();
    // Emptied first so nothing of an earlier read mixes in; after a failure it may hold the
    // entries read so far.
    out = {};
    GsfPtr<GsfInput> input(
        gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()), static_cast<gsf_off_t>(bytes.size()), FALSE));
    GError* rawErr = nullptr;
    GsfPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &rawErr));
    GErrorPtr err(rawErr);
    if (!ole) {
        error = err ? err->message : "not a compound file";
        return false;
    }
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole.get()), out.rootClsid.data());
    return ReadChildren(ole.get(), out.children, error, budget);
}

bool WriteCompoundFile(const CompoundFile& file, std::string& out, std::string& error)
{
    EnsureGsfReady();
    GsfPtr<GsfOutput> sink(gsf_output_memory_new());
    bool ok = false;
    {
        // The inner scope ends ole's holder before the sink is checked and its bytes are copied
        // out.
        GsfPtr<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
        if (!ole) {
            error = "cannot start a compound file";
            return false;
        }
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole.get()), file.rootClsid.data());
        ok = WriteChildren(ole.get(), file.children, error);
        if (!gsf_output_close(GSF_OUTPUT(ole.get())) && ok) {
            error = "cannot finish the compound file";
            ok = false;
        }
    }
    // The sink is closed here only if it is still open, and its failure is reported only when
    // nothing failed earlier.
    if (!gsf_output_is_closed(sink.get()) && !gsf_output_close(sink.get()) && ok) {
        error = "cannot finish the compound file";
        ok = false;
    }
    if (!ok)
        return false;
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    out.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(gsf_output_size(sink.get())));
    return true;
}

}  // namespace workbook
