// GoogleTest with GoogleMock, which every test source includes; added to the
// executables' set in trees that build the tests.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
