/*
 * Converts the stored placement text to and from a rectangle, moves a rectangle into an available
 * area, and fits a newly shown window's frame into its screen. parse and format undo each other
 * for rectangles with positive edges: format writes left,top,right,bottom and parse subtracts to
 * get width and height back. A FrameFitter is attached before the window is shown. It waits for
 * the Show event to reach the window's native handle, acts once on that handle's first exposure,
 * and then removes itself.
 */
#include "app/WindowPlacement.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace placement {

std::optional<QRect> parse(const std::string& text) {
    int values[4] = {};
    int count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    // Reads at most four integers, each optionally followed by one comma; a character that is not
    // a number stops the scan, so "10,20,x" ends with count 2 and gives nothing, while text after
    // the fourth number is ignored.
    while (count < 4 && p < end) {
        const auto [next, ec] = std::from_chars(p, end, values[count]);
        if (ec != std::errc())
            break;
        ++count;
        p = next;
        if (p < end && *p == ',')
            ++p;
    }
    // Both spans must be positive: "10,20,110,70" gives QRect(10,20,100,50), but "10,20,10,70" has
    // width 0 and is refused.
    if (count != 4 || values[2] - values[0] <= 0 || values[3] - values[1] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2] - values[0], values[3] - values[1]);
}

std::optional<std::string> format(const QRect& inside) {
    const int left = inside.left();
    const int top = inside.top();
    // Right and bottom are the edges just past the rectangle (left plus width), not
    // QRect::right(), so parse's subtraction gives the same width back.
    const int right = inside.left() + inside.width();
    const int bottom = inside.top() + inside.height();
    // Any edge at or below zero refuses the text, so a window whose inside starts at x 0 is not
    // stored.
    if (left <= 0 || top <= 0 || right <= 0 || bottom <= 0)
        return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "%i,%i,%i,%i", left, top, right, bottom);
    return std::string(text);
}

QRect fitInto(const QRect& inside, const QRect& available) {
    // With no available area the rectangle is returned unchanged. Example: (900,0,400,300) in
    // (0,0,1024,768) keeps its 400 width, and x is clamped into 0..624, giving 624.
    if (available.isEmpty())
        return inside;
    const int width = std::min(inside.width(), available.width());
    const int height = std::min(inside.height(), available.height());
    const int x = std::clamp(inside.x(), available.left(), available.left() + available.width() - width);
    const int y = std::clamp(inside.y(), available.top(), available.top() + available.height() - height);
    return {x, y, width, height};
}

void FrameFitter::watch(QWidget& window) {
    // The filter is parented to the window, so it is destroyed with the window if the window is
    // never exposed.
    window.installEventFilter(new FrameFitter(window));
}

FrameFitter::FrameFitter(QWidget& window) : QObject(&window), m_window(window) {}

bool FrameFitter::eventFilter(QObject* watched, QEvent* event) {
    // The native handle exists only once the widget is shown, so the handle's filter is installed
    // at Show. m_watchingHandle stops a later Show from installing it a second time.
    if (watched == &m_window && event->type() == QEvent::Show && !m_watchingHandle && m_window.windowHandle()) {
        m_window.windowHandle()->installEventFilter(this);
        m_watchingHandle = true;
    } else if (watched == m_window.windowHandle() && event->type() == QEvent::Expose &&
               m_window.windowHandle()->isExposed()) {
        // Fits once, at the first exposure that reports isExposed, then drops both filters and
        // deletes itself.
        fit();
        m_window.removeEventFilter(this);
        m_window.windowHandle()->removeEventFilter(this);
        deleteLater();
    }
    // Never consumes an event: the window still handles Show and Expose normally.
    return false;
}

void FrameFitter::fit() {
    const QScreen* screen = m_window.screen();
    if (!screen || m_window.isMaximized() || m_window.isFullScreen())
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = m_window.frameGeometry();
    const QRect inside = m_window.geometry();
    if (available.isEmpty() || available.contains(frame))
        return;
    // The extra size is the frame's border. Example: a frame of 1040x800 around an inside of
    // 1024x770, on an available 1024x768, gives extras 16x30 and an inside of 1008x738. The frame
    // is then 1024x768 at x 0. The max(1, ...) keeps a positive size, and the max in each clamp
    // keeps its upper bound at or above its lower one.
    const int extraWidth = frame.width() - inside.width();
    const int extraHeight = frame.height() - inside.height();
    const int width = std::max(1, std::min(inside.width(), available.width() - extraWidth));
    const int height = std::max(1, std::min(inside.height(), available.height() - extraHeight));
    const int frameWidth = width + extraWidth;
    const int frameHeight = height + extraHeight;
    const int x = std::clamp(frame.x(), available.left(),
                             std::max(available.left(), available.left() + available.width() - frameWidth));
    const int y = std::clamp(frame.y(), available.top(),
                             std::max(available.top(), available.top() + available.height() - frameHeight));
    m_window.resize(width, height);
    m_window.move(x, y); // a window's position with its frame
}

} // namespace placement
