// Whether this process may change the system: a member of the
// Administrators group, and on systems with user account control an
// elevated token. Windows XP has no elevation; membership alone decides
// there.
#pragma once
#include <string>

namespace ql {

// False with a short reason when the process lacks the rights.
bool HasAdministratorRights(std::string* why);

}  // namespace ql
