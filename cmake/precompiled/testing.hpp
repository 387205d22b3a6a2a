// GoogleTest with GoogleMock, which every test source includes; the tests'
// set adds them to the widget set.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
