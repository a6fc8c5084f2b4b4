// Built under ThreadSanitizer only: a race planted in our own code must be reported through the
// Qt suppressions of the tsan preset, which silence what lies inside Qt and nothing of ours.
//   (no argument)  two threads write one counter without a lock while Qt is loaded and in use;
//   event-loop     a worker thread and a handler that Qt's event loop runs (a queued call) write
//                  one counter without a lock: Qt's frames stand on the handler's stack.

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int g_counter = 0;

void count() {
    for (int i = 0; i < 1000; ++i)
        ++g_counter; // unsynchronised on purpose
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "event-loop") == 0) {
        QCoreApplication app(argc, argv);
        std::thread worker(count);
        QMetaObject::invokeMethod(
            &app,
            [&app] {
                count();
                app.quit();
            },
            Qt::QueuedConnection);
        const int code = app.exec();
        worker.join();
        std::printf("%d\n", g_counter);
        return code;
    }
    const QString text = QString::number(42);
    std::thread first(count);
    std::thread second(count);
    first.join();
    second.join();
    std::printf("%s %d\n", qPrintable(text), g_counter);
    return 0;
}
