#include "db/Catalog.h"

namespace platform {

bool isCatalogName(const QString& name) {
    bool visible = false;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
        visible = visible || c != u' ';
    }
    return visible;
}

bool isEmbeddedCatalogName(const QString& name) {
    return isCatalogName(name) && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QStringLiteral("..")) && !name.startsWith(u'.');
}

}  // namespace platform
