#pragma once
// The main window's placement, "MainWindow"/"Dimensions": "left,top,right,bottom" of the window's
// inside (Qt's geometry, without the frame the window manager draws), stored at exit and given back
// at the next start. Storing and restoring the same rectangle keeps the window as it was left; a
// frame stored and taken for the inside made the window grow by its frame at every start.

#include <QObject>
#include <QRect>

#include <optional>
#include <string>

class QWidget;

namespace placement {

// The rectangle of a stored text of four integers; nothing for fewer numbers or an empty or
// inverted rectangle.
std::optional<QRect> parse(const std::string& text);

// The text stored for the window's inside; nothing where it may not be stored (a window at or
// beyond the screen's left or top edge, so also a maximised one, keeps the previous value).
std::optional<std::string> format(const QRect& inside);

// `inside` made no larger than `available` and moved into it.
QRect fitInto(const QRect& inside, const QRect& available);

// Fits a window's frame into its screen's available area once the window manager has framed it
// (its first exposure), where the frame is known; ends its work then.
class FrameFitter final : public QObject {
public:
    // Watches `window`, which is not shown yet; lives as its child.
    static void watch(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FrameFitter(QWidget& window);
    void fit();
    QWidget& m_window;
    bool m_watchingHandle = false;
};

} // namespace placement
