/*
 * Opens help pages, web addresses and local files through the shell service and tells the user
 * through the message-box service when that fails. Each opener hands the shell a callback for a
 * failure that shows only later, and calls the same telling function itself when there is no shell
 * or it refuses at once, so both failures reach the user in one form. The callbacks hold the
 * shared boxes pointer and the path or address by value, so they still work after the opener has
 * returned. Without boxes a failure is only logged.
 */
#include "framework/HelpPages.h"

#include "framework/Services.h"
#include "log/Log.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

#include <memory>
#include <system_error>

namespace {

constexpr const char* kHelpPageMissingText = "The help page '%s' does not exist.";
constexpr const char* kHelpPageNotOpenedText = "Could not open the help page '%s'.";
constexpr const char* kWebPageNotOpenedText = "Could not open the web page '%s'.";
constexpr const char* kFileNotOpenedText = "Could not open the file '%s'.";

} // namespace

// Taken from the program file's folder, so it does not depend on the working directory.
std::filesystem::path helpPagesFolder() {
    return paths::programPath().parent_path() / "data";
}

namespace {

// Logs and tells the user that `page` could not be opened.
void tellNotOpened(const std::shared_ptr<MessageBoxes>& boxes, const std::filesystem::path& page) {
    // The error_code form makes a path that cannot be checked count as missing instead of
    // throwing; that choice picks between the "does not exist" and "could not open" texts.
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(page, ec);
    CVR_LOG(LOG_LEVEL_WARNING, "Could not open the help page '%s'%s", page.string().c_str(),
            exists ? "" : " (no such file)");
    if (boxes)
        boxes->messageBox(
            textcodec::formatText(exists ? kHelpPageNotOpenedText : kHelpPageMissingText, page.string().c_str()),
            MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

bool openHelpPage(const Services& services, std::string_view name, const std::filesystem::path& folder) {
    // std::filesystem's operator/ lets an absolute name replace the folder.
    const std::filesystem::path page = folder / std::filesystem::path(name);
    // The desktop's program may fail only after the page was handed over (no browser): told alike.
    if (services.shell &&
        services.shell->openFile(page, [boxes = services.boxes, page] { tellNotOpened(boxes, page); }))
        return true;
    tellNotOpened(services.boxes, page);
    return false;
}

namespace {

void tellWebPageNotOpened(const std::shared_ptr<MessageBoxes>& boxes, const std::string& url) {
    CVR_LOG(LOG_LEVEL_WARNING, "Could not open the web page '%s'", url.c_str());
    if (boxes)
        boxes->messageBox(textcodec::formatText(kWebPageNotOpenedText, url.c_str()), MB_OK | MB_ICONEXCLAMATION);
}

void tellFileNotOpened(const std::shared_ptr<MessageBoxes>& boxes, const std::filesystem::path& file) {
    CVR_LOG(LOG_LEVEL_WARNING, "Could not open the file '%s'", file.string().c_str());
    if (boxes)
        boxes->messageBox(textcodec::formatText(kFileNotOpenedText, file.string().c_str()), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

bool openWebPage(const Services& services, const std::string& url) {
    // Same pattern as openHelpPage: the callback covers a late failure, the direct call an absent
    // or refusing shell.
    if (services.shell &&
        services.shell->openWebPage(url, [boxes = services.boxes, url] { tellWebPageNotOpened(boxes, url); }))
        return true;
    tellWebPageNotOpened(services.boxes, url);
    return false;
}

// Same pattern as openHelpPage, without the missing-file check.
bool openLocalFile(const Services& services, const std::filesystem::path& file) {
    if (services.shell &&
        services.shell->openFile(file, [boxes = services.boxes, file] { tellFileNotOpened(boxes, file); }))
        return true;
    tellFileNotOpened(services.boxes, file);
    return false;
}
