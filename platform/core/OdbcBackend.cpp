#include "Backend.h"
#include "Exception.h"

namespace platform {

std::unique_ptr<Backend> openOdbc(const QString&, int, int, const QString&, Dialect) {
    throw DatabaseError(QStringLiteral("ODBC is not available"));
}

}  // namespace platform
