# Every outside package the build uses, found once here; the folders only
# link the targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0 gio-unix-2.0)
pkg_check_modules(SIGCXX REQUIRED IMPORTED_TARGET sigc++-2.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(GTKMM REQUIRED IMPORTED_TARGET gtkmm-3.0)
# The video page's OpenGL path calls GL through libepoxy, as GTK does.
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
# The desktop keyring (the session token, the app lock).
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# SFTP to the user's own storage (libssh 0.10 on Debian 12).
pkg_check_modules(LIBSSH REQUIRED IMPORTED_TARGET libssh>=0.10)
find_package(nlohmann_json 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
# Video playback and frame grabs (libmpv), HTTPS to the service and the
# profile photo download (libcurl), locale-aware media dates (ICU).
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-i18n icu-uc)
# The QR code of the 2-step set-up.
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
# The map widget (it links libsoup 2.4; nothing may bring libsoup 3).
pkg_check_modules(OSMGPSMAP REQUIRED IMPORTED_TARGET osmgpsmap-1.0)

if(LUMAREX_BUILD_TESTS OR LUMAREX_BUILD_BENCH)
  # Test and benchmark helpers that talk to the X server directly.
  find_package(X11 REQUIRED)
endif()
if(LUMAREX_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # The loopback test service (tests/servers/); never linked into the app.
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  # The HEIF tests write their files with libheif's encoder; the app only
  # opens the library at run time.
  pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)
endif()
if(LUMAREX_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # The peer that the box store's open is measured against.
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
endif()
