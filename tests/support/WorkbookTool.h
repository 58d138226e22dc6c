#pragma once
// The workbook helpers the export tests share: the independent workbook tool
// (tests/export/workbook_tool.py under Debian's python3 with xlrd, openpyxl, xlwt and olefile),
// a scratch folder, sample rows, and running an export.

#include "export/ExportRow.h"

#include <QJsonArray>
#include <QJsonObject>

#include <string>
#include <vector>

namespace exporttest {

// Runs the tool; fails the test (and answers null) when it does not exit cleanly.
QJsonValue Tool(const std::vector<std::string>& args);

// What xlrd / openpyxl read: {"format", "sheets": [{"name", "cells": {"A1": {t, v, ...}}}]}.
QJsonObject Read(const std::string& path);
// Structural faults our own walker finds; empty when the file is sound.
std::vector<std::string> Faults(const std::string& path);
// Differences between two workbooks outside the sheet named sheet.
std::vector<std::string> DiffOutside(const std::string& a, const std::string& b, const std::string& sheet);
void Make(const std::string& kind, const std::string& out, const std::string& arg = "0");

QJsonObject SheetNamed(const QJsonObject& book, const QString& name);
QStringList SheetNames(const QJsonObject& book);
// The cell's text as the file holds it (openpyxl leaves _xHHHH_ escapes alone; the tool decodes
// them itself as "raw").
QString Text(const QJsonObject& cell);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// A folder removed with its contents at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Root() const { return m_path; }
    std::vector<std::string> Entries() const;

private:
    std::string m_path;
};

// Exports rows into path as the window does, numbered from 1; false with the exporter's text in
// error when it fails. The exporter must keep nothing of the export afterwards.
bool Export(const std::string& path, const std::vector<ExportRow>& rows, std::string* error = nullptr);

// An export row with UTF-8 texts converted to the list's GBK.
ExportRow Record(int seq, const std::string& name, const std::string& model, const std::string& unit, int pack,
                 double price);

// n rows with Chinese names, distinct models and two-decimal prices.
std::vector<ExportRow> SampleRecords(int n, int nameRepeat = 1);

}  // namespace exporttest
