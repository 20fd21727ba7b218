#include "SpinRule.h"

#include "Text.h"

#include <QLocale>

namespace platform {

qint32 SpinRule::clamp(qint32 value) const {
    if (minimum == maximum) return value;
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

qint32 SpinRule::valueOf(const QString& text) const {
    return parseInt32(text).value_or(minimum);
}

bool SpinRule::acceptsTyped(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || QString(c) == QLocale().decimalPoint();
}

}  // namespace platform
