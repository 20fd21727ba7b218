#include "Generator.h"

#include "Exception.h"

namespace demo {

void generateDemo(const GeneratorOptions&) { throw platform::Exception(QStringLiteral("not built yet")); }

}  // namespace demo
