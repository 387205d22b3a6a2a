// The base set and the C++ bindings of GTK, which cost most of a widget
// source's compile time. Shared by the libraries that draw.
#pragma once

#include <cairomm/cairomm.h>
#include <gdkmm.h>
#include <glibmm.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <pangomm.h>
#include <sigc++/sigc++.h>

#include "base.hpp"
