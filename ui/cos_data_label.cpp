#include "ui/cos_data_label.h"

#include <QFontMetrics>
#include <QLabel>

namespace kui {

namespace {

// Below this a byte is no longer readable; reached only by far longer texts.
constexpr qreal SmallestPointSize = 5;
constexpr qreal PointStep = 0.5;

bool Fits(const QFont &font, const QStringList &lines, const QSize &room)
{
    const QFontMetrics metrics(font);
    if (metrics.lineSpacing() * lines.size() > room.height())
        return false;
    for (const QString &line : lines)
        if (metrics.horizontalAdvance(line) > room.width())
            return false;
    return true;
}

// The groups, each after its two spaces, the first half (rounded up) on the
// first line.
QStringList TwoLines(const QString &text)
{
    const QStringList groups = text.split(QStringLiteral("  "), Qt::SkipEmptyParts);
    QStringList lines(2);
    for (qsizetype i = 0; i < groups.size(); ++i)
        lines[i < (groups.size() + 1) / 2 ? 0 : 1] += QStringLiteral("  ") + groups[i];
    return lines;
}

}  // namespace

void ShowCOSData(QLabel *label, const QString &text, const QRect &oneLine, int bottom)
{
    const QFont font = label->parentWidget()->font();
    if (Fits(font, {text}, oneLine.size())) {
        label->setFont(font);
        label->setGeometry(oneLine);
        label->setText(text);
        return;
    }
    const QRect room(oneLine.topLeft(), QPoint(oneLine.right(), bottom - 1));
    const QStringList lines = TwoLines(text);
    QFont smaller = font;
    while (smaller.pointSizeF() - PointStep >= SmallestPointSize && !Fits(smaller, lines, room.size()))
        smaller.setPointSizeF(smaller.pointSizeF() - PointStep);
    label->setFont(smaller);
    label->setGeometry(room);
    label->setText(lines.join(u'\n'));
}

}  // namespace kui
