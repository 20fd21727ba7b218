#pragma once

#include "settings/DeploymentSettings.h"

#include <QString>

namespace data {

// The company code that selects integrated login, compared byte for byte.
inline constexpr const char* kAlternateCompanyCode = "C_KVA";
bool isAlternateCompany(const QString& companyCode);

// Why a company code read from the login settings file in `windowsDirectory` names no company
// database (empty, blank, or holding a control character once trimmed); empty when it names one.
QString companyCodeProblem(const QString& companyCode, const QString& windowsDirectory);

// The four connection strings, keywords in a fixed order joined by ";".
QString sqlLoginCompanyString(const settings::DeploymentSettings& s, const QString& companyCode);
QString integratedCompanyString(const settings::DeploymentSettings& s);
QString sqlLoginSystemString(const settings::DeploymentSettings& s);
QString integratedSystemString(const settings::DeploymentSettings& s);

}  // namespace data
