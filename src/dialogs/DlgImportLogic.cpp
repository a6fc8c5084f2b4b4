/*
 * Free functions behind the import pages that do not touch widgets. They build the file dialog
 * request, list, select and describe templates, save or delete a template through the server
 * settings store, rename a downloaded file for the system viewer, and copy the interval question's
 * values in and out.
 */
#include "dialogs/DlgImportLogic.h"

#include "platform/TextCodec.h"
#include "portfolio/PortfolioText.h"
#include "retrieval/ServerConfigStore.h"

#include <algorithm>
#include <system_error>

FileDialogRequest ImportFileRequest(const std::string& currentPath) {
    FileDialogRequest request;
    request.initial = currentPath;
    // A single "*" filter, so files without an extension show too.
    request.filters = {{"All Files (*.*)", "*"}};
    return request;
}

// --- Templates ---------------------------------------------------------------------------------

std::vector<std::string> ImportTemplateChoices(std::vector<std::string> storedNames) {
    // kImportTemplateNew is sorted in with the stored names by its own text. The stable sort keeps
    // names that differ only in case in the order they were stored.
    storedNames.emplace_back(kImportTemplateNew);
    std::stable_sort(storedNames.begin(), storedNames.end(),
                     [](const std::string& a, const std::string& b) { return compareNoCase(a, b) < 0; });
    return storedNames;
}

std::string SelectImportTemplate(std::span<const std::string> choices, std::string_view wanted) {
    // The first match in list order wins. For example, with the choices {"abc","Abd"}, the wanted
    // text "AB" selects "abc".
    for (const std::string& choice : choices)
        if (textcodec::startsWithIgnoringAsciiCase(choice, wanted))
            return choice;
    return kImportTemplateNew;
}

std::string ImportTemplateInfo(std::string_view templateName, std::string_view symbolInfo) {
    if (templateName == kImportTemplateNew || symbolInfo.empty())
        return {};
    // For example, the name "X" with the information "(Y)" gives: For server "X" (Y).
    return "For server \"" + std::string(templateName) + "\" " + std::string(symbolInfo);
}

bool ImportTemplateDeletable(std::string_view templateName) {
    // The two list entries that are not stored templates, and an empty name, cannot be deleted.
    return !templateName.empty() && templateName != kImportTemplateLocalFile && templateName != kImportTemplateNew;
}

bool SaveImportTemplate(std::string_view name, ImportPageValues& page, SettingsStore& store, std::string* error) {
    // A name made only of whitespace, such as " \t", is refused before anything is written.
    if (name.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos)
        return false;
    ImportServerSettings record;
    record.m_strName = std::string(name);
    record.m_strURL = page.m_strUrl;
    record.m_strThousands = page.m_strThousandsSep;
    record.m_strDecimal = page.m_strDecimalSep;
    record.m_nFormat = page.m_nConversion;
    record.m_bNoCaseSensitive = page.m_bCaseInsensitive;
    record.m_strRegExp = page.m_strDataFormat;
    if (!SaveImportServerSettings(record.m_strName, &record, store, error))
        return false;
    // The page takes the new name only after the write succeeded.
    page.m_strTemplateName = record.m_strName;
    return true;
}

bool DeleteImportTemplate(const ImportPageValues& page, SettingsStore& store) {
    if (!ImportTemplateDeletable(page.m_strTemplateName))
        return false;
    DeleteImportServerSettings(page.m_strTemplateName, store);
    return true;
}

// --- Viewing a downloaded file -----------------------------------------------------------------

std::optional<std::filesystem::path> RenameImportFileExtension(const std::filesystem::path& file,
                                                               std::string_view extension) {
    // A file that already has the extension, in any case (such as "a.TXT" for ".txt"), is returned
    // unchanged without touching the disk.
    if (textcodec::equalsIgnoringAsciiCase(file.filename().extension().string(), extension))
        return file;
    std::filesystem::path target = file;
    target.replace_extension(std::string(extension));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return std::nullopt;
    // Any error from the remove is overwritten by the rename's, so only a failed rename counts.
    std::filesystem::remove(target, ec);
    std::filesystem::rename(file, target, ec);
    if (ec)
        return std::nullopt;
    return target;
}

std::filesystem::path PrepareImportFileForViewer(ImportPageValues& page, ImportPageFiles& files,
                                                 std::string_view extension) {
    if (page.m_strImportFile.empty())
        return {};
    const auto renamed = RenameImportFileExtension(page.m_strImportFile, extension);
    if (!renamed)
        return {};
    page.m_strImportFile = renamed->string();
    // The conversion's path is updated too, so later look-ups find the renamed file.
    files.forConversion(page.m_nConversion) = page.m_strImportFile;
    return *renamed;
}

// --- Import interval question ------------------------------------------------------------------

ImportIntervalValues ImportIntervalValuesOf(const ImportIntervalQuestion& question) {
    ImportIntervalValues values;
    values.m_strItemName = question.itemName;
    values.m_strQuotations = question.summary;
    values.m_dtBegin = question.begin;
    values.m_dtEnd = question.end;
    values.m_strFound = question.countLine;
    return values;
}

void ApplyImportInterval(const ImportIntervalValues& values, ImportIntervalQuestion& question) {
    // Only the time frame goes back into the question. The other values are for display.
    question.begin = values.m_dtBegin;
    question.end = values.m_dtEnd;
}
