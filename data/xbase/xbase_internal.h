// What the engine's files share: the composite the mixin belongs to.
#pragma once

#include "data/xbase/composite_xbase.h"
#include "document/composite.h"

namespace kes {

inline CKesComposite& KesCompositeXbase::self() { return static_cast<CKesComposite&>(*this); }

}  // namespace kes
