#include "app_style.h"

#include <QIconEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>

namespace sekvor {

namespace {

// A standard icon looked up when it is first drawn. The menu bar makes its
// overflow button in its constructor, and the button's icon loads the
// desktop's icon theme: some 3 % of all the work before the first paint,
// for a button a window whose menus fit is never seen to show.
class LazyStandardIcon : public QIconEngine {
public:
    LazyStandardIcon(const QStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QIconEngine* clone() const override { return new LazyStandardIcon(style_, which_); }

private:
    const QIcon& Icon()
    {
        if (icon_.isNull())
            icon_ = style_->standardIcon(which_);
        return icon_;
    }

    const QStyle* style_;
    QStyle::StandardPixmap which_;
    QIcon icon_;
};

class AppStyle : public QProxyStyle {
public:
    AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton && option == nullptr)
            return QIcon(new LazyStandardIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

QStyle* MakeAppStyle()
{
    return new AppStyle;
}

} // namespace sekvor
