// Precompiled for the test programs: the libraries' header and GoogleTest.
#pragma once
#include "cmake/pch.h"
#include <gtest/gtest.h>
