#pragma once
// The program's help pages ("FAQ.html", "ServerSettings.html"): the one place that decides where
// they lie and how they are opened, for the frame's help commands, the About box and the server
// editor alike; and the web pages of items and server configurations, opened and told alike.

#include <filesystem>
#include <string>
#include <string_view>

struct Services;

// The folder of the help pages: "data" beside the program, where the build and the installation
// put them.
std::filesystem::path helpPagesFolder();

// Opens the help page `name` of `folder` with the desktop's program. A page that is missing or
// that the desktop cannot open is logged and told to the user in a box (false then); so is a
// page whose program fails after the page was handed over (no browser), when that is known.
bool openHelpPage(const Services& services, std::string_view name,
                  const std::filesystem::path& folder = helpPagesFolder());

// Opens a web page of an item or a server configuration (an http or https address, or a local
// file) with the desktop's program. An address the shell refuses, or that the desktop cannot open,
// is logged and told to the user in a box (false then); so is a program that fails after the
// address was handed over (no browser), when that is known.
bool openWebPage(const Services& services, const std::string& url);

// Opens a local file (a downloaded page the user asked to look at) with the desktop's program for
// its type; a file the desktop cannot open is logged and told in a box (false then), and so is a
// program that fails after the file was handed over, when that is known.
bool openLocalFile(const Services& services, const std::filesystem::path& file);
