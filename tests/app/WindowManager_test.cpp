// The program's main window on a real X server under a window manager (Xvfb and openbox), driven by
// the keyboard through xdotool: it comes back where and as large as it was left, start after start,
// and a stored placement larger than the screen is fitted to it. Offscreen, a window has no frame,
// so only a real window manager shows whether the size stored and the size restored are the same.

#include "RunProgram.h"
#include "support/Sanitizer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

std::optional<std::string> onPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / tool).c_str(), X_OK) == 0)
            return (fs::path(folder) / tool).string();
    return std::nullopt;
}

// A server or window manager that runs while the test does.
class Background {
public:
    Background(const std::vector<std::string>& command, const std::map<std::string, std::string>& environment,
               int keepOpen = -1) {
        std::vector<std::string> args = command;
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (const auto& [name, value] : environment)
            env.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
            if (keepOpen >= 0)
                ::fcntl(keepOpen, F_SETFD, 0);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Background() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(20ms);
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

class WindowManagerTest : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (testsupport::kThreadSanitized)
            GTEST_SKIP() << "the X11 libraries, not built with ThreadSanitizer, report races of their own";
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"}) {
            const auto found = onPath(tool);
            ASSERT_TRUE(found) << tool << " is missing: scripts/install-deps installs it";
            m_tools[tool] = *found;
        }
        startDisplay();
    }

    void TearDown() override {
        m_windowManager.reset();
        m_server.reset();
        TempDirTest::TearDown();
    }

    // Xvfb on a display number of its own choosing (-displayfd), then openbox managing it.
    void startDisplay() {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        m_server = std::make_unique<Background>(
            std::vector<std::string>{m_tools["Xvfb"], "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                                     std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                                     "-nolisten", "tcp"},
            baseEnvironment(), pipeFds[1]);
        ::close(pipeFds[1]);
        std::string number;
        pollfd fd{pipeFds[0], POLLIN, 0};
        while (::poll(&fd, 1, 15000) > 0) {
            char c = 0;
            if (::read(pipeFds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(pipeFds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        m_display = ":" + number;
        m_windowManager =
            std::make_unique<Background>(std::vector<std::string>{m_tools["openbox"]}, displayEnvironment());
        // openbox manages the screen once it has put its check window on the root window.
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto root = tool("xwininfo", {"-root", "-children"});
            if (root.out.find("Openbox") != std::string::npos || root.out.find("openbox") != std::string::npos)
                return;
            std::this_thread::sleep_for(100ms);
        }
        FAIL() << "openbox did not start";
    }

    std::map<std::string, std::string> baseEnvironment() { return apptest::isolatedEnvironment(dir() / "env"); }

    std::map<std::string, std::string> displayEnvironment() {
        auto env = baseEnvironment();
        env["DISPLAY"] = m_display;
        return env;
    }

    apptest::RunResult tool(const std::string& name, const std::vector<std::string>& arguments) {
        apptest::RunOptions options;
        options.environment = displayEnvironment();
        options.timeout = 20s;
        return apptest::runProgram(m_tools[name], arguments, options);
    }

    fs::path settingsFile() { return dir() / "env/home/.config/Velmora/Corvana.conf"; }

    // The settings a user has after answering the first start's question about new versions.
    void seedSettings(const std::string& extra = {}) {
        fs::create_directories(settingsFile().parent_path());
        testsupport::writeFile(settingsFile(), "[GeneralOptions]\nCheckUpToDate=0\n" + extra);
    }

    std::string storedDimensions() {
        const std::string text = testsupport::readFile(settingsFile());
        const auto section = text.find("[MainWindow]");
        if (section == std::string::npos)
            return {};
        const auto key = text.find("Dimensions=", section);
        if (key == std::string::npos)
            return {};
        const auto end = text.find('\n', key);
        std::string value = text.substr(key + 11, end - key - 11);
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }

    // One run of the program: waits for its window, notes the window's inside and frame, and leaves
    // by File > Exit typed on the keyboard. With `settled`, the frame is read again until it holds
    // or a deadline far beyond any load passes: the program fits a frame once the window manager
    // has drawn it and the program has seen its window exposed, which on a loaded machine comes
    // well after the window shows.
    struct Run {
        Geometry inside;
        Geometry frame;
        apptest::RunResult result;
    };

    Run runOnce(const std::function<bool(const Geometry&)>& settled = {}) {
        Run run;
        apptest::RunOptions options;
        options.environment = displayEnvironment();
        options.environment["QT_QPA_PLATFORM"] = "xcb";
        options.environment["LC_ALL"] = "en_US.UTF-8";
        options.timeout = 60s;
        auto program =
            std::async(std::launch::async, [options] { return apptest::runProgram(CORVANA_BINARY, {}, options); });
        const auto found = tool("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Untitled - Corvana$"});
        const std::string window = found.out.substr(0, found.out.find('\n'));
        EXPECT_FALSE(window.empty()) << "no window appeared";
        if (!window.empty()) {
            run.frame = frameOf(window);
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (settled && !settled(run.frame) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(50ms);
                run.frame = frameOf(window);
            }
            run.inside = insideOf(window);
            exitByKeyboard(window);
        }
        run.result = program.get();
        return run;
    }

    Geometry insideOf(const std::string& window) {
        const auto shown = tool("xwininfo", {"-id", window});
        return parseWindowInfo(shown.out);
    }

    // The inside widened by the frame the window manager drew around it (left, right, top, bottom).
    Geometry frameOf(const std::string& window) {
        const Geometry inside = insideOf(window);
        const auto shown = tool("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
        int left = 0, right = 0, top = 0, bottom = 0;
        const auto equals = shown.out.find('=');
        EXPECT_NE(equals, std::string::npos) << "no frame: " << shown.out;
        if (equals == std::string::npos ||
            std::sscanf(shown.out.c_str() + equals + 1, "%d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
            return inside;
        return {inside.x - left, inside.y - top, inside.width + left + right, inside.height + top + bottom};
    }

    static Geometry parseWindowInfo(const std::string& text) {
        const auto number = [&text](const std::string& label) {
            const auto at = text.find(label);
            return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
        };
        return {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
                number("Height:")};
    }

    // Alt+F opens the File menu (a second window of the program shows); X chooses Exit.
    void exitByKeyboard(const std::string& window) {
        tool("xdotool", {"windowactivate", "--sync", window});
        const auto windowsShown = [this] {
            const auto shown = tool("xdotool", {"search", "--onlyvisible", "--class", "corvana"});
            return apptest::lines(shown.out).size();
        };
        const std::size_t before = windowsShown();
        tool("xdotool", {"key", "alt+f"});
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (windowsShown() <= before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        tool("xdotool", {"key", "x"});
    }

    std::map<std::string, std::string> m_tools;
    std::string m_display;
    std::unique_ptr<Background> m_server;
    std::unique_ptr<Background> m_windowManager;
};

TEST_F(WindowManagerTest, TheWindowComesBackAsItWasLeftStartAfterStart) {
    seedSettings();
    const Run first = runOnce();
    ASSERT_EQ(first.result.exitCode, 0) << first.result.err;
    ASSERT_GT(first.inside.width, 0);
    const std::string stored = storedDimensions();
    ASSERT_FALSE(stored.empty()) << "File > Exit stored no placement";
    for (int restart = 1; restart <= 3; ++restart) {
        const Run again = runOnce();
        ASSERT_EQ(again.result.exitCode, 0) << again.result.err;
        EXPECT_EQ(again.inside, first.inside) << "restart " << restart;
        EXPECT_EQ(again.frame, first.frame) << "restart " << restart;
        EXPECT_EQ(storedDimensions(), stored) << "restart " << restart;
    }
}

TEST_F(WindowManagerTest, APlacementLargerThanTheScreenIsFittedToIt) {
    seedSettings("[MainWindow]\nDimensions=\"40,30,3040,2530\"\n");
    const auto onTheScreen = [](const Geometry& frame) {
        return frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= kScreenWidth &&
               frame.y + frame.height <= kScreenHeight;
    };
    const Run run = runOnce(onTheScreen);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_GE(run.frame.x, 0);
    EXPECT_GE(run.frame.y, 0);
    EXPECT_LE(run.frame.x + run.frame.width, kScreenWidth) << run.frame;
    EXPECT_LE(run.frame.y + run.frame.height, kScreenHeight) << run.frame;
    // What is stored at the exit fits the screen too, so the next start needs no fitting.
    const Run next = runOnce();
    ASSERT_EQ(next.result.exitCode, 0) << next.result.err;
    EXPECT_EQ(next.frame, run.frame);
}

} // namespace
