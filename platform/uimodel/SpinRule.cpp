#include "uimodel/SpinRule.h"

#include "base/Text.h"

#include <QLocale>
#include <algorithm>

namespace platform {

qint32 SpinRule::clamp(qint32 value) const {
    if (minimum == maximum) return value;
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

qint32 SpinRule::step(qint32 value, int delta) const {
    qint64 next = qint64{value} + delta;
    if (minimum != maximum) {
        if (next < minimum) {
            next = minimum;
        } else if (next > maximum) {
            next = maximum;
        }
    }
    return static_cast<qint32>(std::clamp<qint64>(next, INT32_MIN, INT32_MAX));
}

qint32 SpinRule::valueOf(const QString& text) const {
    return parseInt32(text).value_or(minimum);
}

bool SpinRule::acceptsTyped(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || QString(c) == QLocale().decimalPoint();
}

}  // namespace platform
