// Precompiled for every library: the standard headers most files use and
// the Qt headers of the platform layer.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <QtCore/QString>
