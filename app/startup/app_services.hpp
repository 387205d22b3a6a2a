#pragma once

#include "core/navigator_key.hpp"

namespace lumarex {

struct AccountServices;
struct DesktopServices;
struct IntelligenceServices;
struct LibraryServices;
struct MediaServices;
struct ScreenNeighbours;
struct SharingServices;
struct SyncServices;

// What start-up publishes to the application root and, through it, to the
// screens: the navigator key and one group of references per area. Screens
// reach the app's objects only through these groups; there is no other
// registry. A screen takes the groups it uses and includes only their
// headers, and a group only names its services, so a change to one service
// rebuilds the screens that call it and no others.
//
// Areas join as a reference to their own group, in start-up order, once
// the area is built: library (album store and albums state, camera
// import), intelligence (the derived stores, view counts, place list),
// account (API client, session, account deletion, 2-step, app lock), sync
// (own storage, sync state), media (remote media cache) and sharing
// (shares, shared activity). Every object
// a group names lives until the process ends. What the UI owns itself (the
// decoded pictures) it hands to its screens in a group of its own.
struct AppServices {
  // The one navigator's key; hooks and hosts check `mounted()` at each use.
  ui::NavigatorKey navigatorKey;
  DesktopServices& desktop;
  LibraryServices& library;
  IntelligenceServices& intelligence;
  MediaServices& media;
  AccountServices& account;
  SyncServices& sync;
  SharingServices& sharing;
  // Signed-in facts, app lock, sync status, view counts and sharing.
  ScreenNeighbours& neighbours;
};

}  // namespace lumarex
