// Preloaded into the program (LD_PRELOAD) by the tests of its unattended runs: makes the toolkit's
// main window fail as it fails when an allocation inside it fails, by throwing std::bad_alloc from
// QMainWindow's constructor ("made") or destructor ("destroyed"), as CORVANA_TEST_MAIN_WINDOW_FAILS
// says; otherwise it passes each call on to the toolkit. Only these symbols are replaced, by their
// mangled names, so the library needs no toolkit headers.

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool failsWhen(const char* moment) {
    const char* value = std::getenv("CORVANA_TEST_MAIN_WINDOW_FAILS");
    return value && std::strcmp(value, moment) == 0;
}

template <class Function> Function toolkits(const char* symbol) {
    void* found = dlsym(RTLD_NEXT, symbol);
    if (!found)
        std::abort();
    return reinterpret_cast<Function>(found);
}

using Constructor = void (*)(void*, void*, unsigned);
using Destructor = void (*)(void*);

constexpr const char* kBaseConstructor = "_ZN11QMainWindowC2EP7QWidget6QFlagsIN2Qt10WindowTypeEE";
constexpr const char* kCompleteConstructor = "_ZN11QMainWindowC1EP7QWidget6QFlagsIN2Qt10WindowTypeEE";
constexpr const char* kBaseDestructor = "_ZN11QMainWindowD2Ev";

} // namespace

// QMainWindow::QMainWindow(QWidget*, Qt::WindowFlags), as a base and as a complete object; the
// flags travel as their int.
void mainWindowMadeAsBase(void* self, void* parent,
                          unsigned flags) __asm__("_ZN11QMainWindowC2EP7QWidget6QFlagsIN2Qt10WindowTypeEE");
void mainWindowMade(void* self, void* parent,
                    unsigned flags) __asm__("_ZN11QMainWindowC1EP7QWidget6QFlagsIN2Qt10WindowTypeEE");
// QMainWindow::~QMainWindow(), as a derived class's destructor calls it.
void mainWindowDestroyed(void* self) __asm__("_ZN11QMainWindowD2Ev");

void mainWindowMadeAsBase(void* self, void* parent, unsigned flags) {
    if (failsWhen("made"))
        throw std::bad_alloc();
    toolkits<Constructor>(kBaseConstructor)(self, parent, flags);
}

void mainWindowMade(void* self, void* parent, unsigned flags) {
    if (failsWhen("made"))
        throw std::bad_alloc();
    toolkits<Constructor>(kCompleteConstructor)(self, parent, flags);
}

void mainWindowDestroyed(void* self) {
    if (failsWhen("destroyed"))
        throw std::bad_alloc();
    toolkits<Destructor>(kBaseDestructor)(self);
}
