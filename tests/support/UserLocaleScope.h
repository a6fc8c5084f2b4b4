#pragma once
// The user's locale for a test's own cases, set the way the program sets it at start-up
// (CWPapierApp::InitInstance): LC_ALL in the environment, the C library's locale, the separators
// of grouped numbers, and Qt's default QLocale. Everything is put back when the scope ends.
// For the test folders that link the log library (initNumberGrouping).

#include "log/NumberFormat.h"

#include <QLocale>
#include <QString>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class UserLocaleScope {
public:
    // `name` as in LC_ALL: "C", "en_US.UTF-8", "de_DE.UTF-8". `active` tells whether the C library
    // knows it (the others are set anyway and put back).
    explicit UserLocaleScope(const char* name) : m_previousC(std::setlocale(LC_ALL, nullptr)), m_previousQt(QLocale()) {
        if (const char* env = std::getenv("LC_ALL"))
            m_previousEnv = env;
        setenv("LC_ALL", name, 1);
        active = std::setlocale(LC_ALL, name) != nullptr && initNumberGrouping(name);
        QLocale::setDefault(QLocale(qtName(name)));
    }
    ~UserLocaleScope() {
        if (m_previousEnv)
            setenv("LC_ALL", m_previousEnv->c_str(), 1);
        else
            unsetenv("LC_ALL");
        std::setlocale(LC_ALL, m_previousC.c_str());
        initNumberGrouping(""); // the environment's again, as before the first use
        QLocale::setDefault(m_previousQt);
    }
    UserLocaleScope(const UserLocaleScope&) = delete;
    UserLocaleScope& operator=(const UserLocaleScope&) = delete;

    bool active = false;

    // The locales every locale-dependent behaviour is tried in.
    static constexpr const char* kLocales[] = {"C", "en_US.UTF-8", "de_DE.UTF-8"};

private:
    // "de_DE.UTF-8@euro" -> "de_DE"; "C" stays.
    static QString qtName(const std::string& name) {
        return QString::fromStdString(name.substr(0, name.find_first_of(".@")));
    }

    std::string m_previousC;
    QLocale m_previousQt;
    std::optional<std::string> m_previousEnv;
};

} // namespace testsupport
