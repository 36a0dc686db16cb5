// The expression engine started over the small evaluation context.
#pragma once

#include "tests/expr/engine_runner.h"
#include "tests/expr/expr_fixture.h"

namespace kes::test {

struct EngineFixture : EngineFixtureOn<ExprFixture> {};

}  // namespace kes::test
