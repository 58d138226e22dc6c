#pragma once
// The texts an export can end with. They are shown to the user as they stand, so they say what
// happened and what to do in the user's language; the path is the one the user chose.

#include <string>

namespace workbook::msg {

inline std::string CannotRead(const std::string& path, const std::string& reason)
{
    return "无法读取文件“" + path + "”：" + reason;
}
inline std::string CannotSave(const std::string& path, const std::string& reason)
{
    return "无法保存文件“" + path + "”：" + reason + "。原有文件没有改动。";
}
inline std::string Encrypted(const std::string& path)
{
    return "工作簿“" + path + "”设有打开密码（已加密），无法写入。请先在 Excel 中取消密码，或另选文件名。";
}
inline std::string WriteReserved(const std::string& path)
{
    return "工作簿“" + path + "”设有修改权限密码，无法写入。请另选文件名。";
}
inline std::string StructureProtected(const std::string& path, const std::string& sheet)
{
    return "工作簿“" + path + "”的结构受保护，无法添加工作表“" + sheet + "”。请先撤销工作簿保护，或另选文件名。";
}
inline std::string SheetProtected(const std::string& path, const std::string& sheet)
{
    return "工作簿“" + path + "”中的工作表“" + sheet + "”受保护，无法写入。请先撤销工作表保护，或另选文件名。";
}
inline std::string NotAWorksheet(const std::string& path, const std::string& sheet)
{
    return "工作簿“" + path + "”中的“" + sheet + "”不是普通工作表（例如是图表），无法写入。";
}
inline std::string OldFormat(const std::string& path)
{
    return "工作簿“" + path + "”是 Excel 5.0/95 或更早的格式，无法更新。请先另存为 .xls（97-2003）或 .xlsx。";
}
inline std::string Unsupported(const std::string& path, const std::string& what)
{
    return "无法更新“" + path + "”：" + what + "。请另选文件名。";
}
inline std::string NotAWorkbook(const std::string& path)
{
    return "文件“" + path + "”不是 Excel 工作簿。为免丢失其中的内容，没有写入。请另选文件名。";
}
// Over the limits of WorkbookLimits.h, or more than the memory there is.
inline constexpr const char* kTooLargeText = "工作簿过大或已损坏，无法更新";
inline std::string TooLarge(const std::string& path)
{
    return std::string(kTooLargeText) + "：“" + path + "”。原有文件没有改动。";
}
inline std::string Damaged(const std::string& path, const std::string& detail)
{
    return "工作簿“" + path + "”已损坏或无法识别（" + detail + "），为免丢失其中的数据，没有写入。请另选文件名。";
}
inline std::string ArrayFormulaCut(const std::string& sheet)
{
    return "工作表“" + sheet + "”中有数组公式或模拟运算表跨越导出区域的边界，不能只改写其中一部分。";
}
inline std::string SharedFormulaUnknown(const std::string& sheet)
{
    return "工作表“" + sheet + "”中有无法拆分的共享公式，为免损坏公式，没有写入。";
}
inline std::string TooManyRows(std::size_t rows, std::size_t limit, bool legacy)
{
    std::string text = "导出的 " + std::to_string(rows) + " 行超出了工作表的上限（" + std::to_string(limit) + " 行）。";
    if (legacy)
        text += "Excel 97-2003 工作簿（.xls）最多只有 65536 行，请把文件名改为以 .xlsx 结尾。";
    return text;
}

}  // namespace workbook::msg

namespace workbook::msg {

inline std::string BuildFailed(const std::string& path, const std::string& detail)
{
    return "生成工作簿“" + path + "”时出错（" + detail + "），原有文件没有改动。";
}

}  // namespace workbook::msg
