# The message catalogue: JSON data in l10n/data, turned into C++ tables and
# accessors at build time by tools/l10n/generate_catalogue.py.

# Addresses that some texts contain, fixed when the app is built.
set(LUMAREX_WEB_APP_ADDRESS "my.lumarex.app" CACHE STRING
  "Address of the web app that the own-storage texts name")
set(LUMAREX_PLACE_LIST_SOURCE_DOMAIN "geonames.org" CACHE STRING
  "Web domain of the place-list source that the credits name")

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(LUMAREX_L10N_GENERATOR ${PROJECT_SOURCE_DIR}/tools/l10n/generate_catalogue.py)
set(LUMAREX_L10N_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/l10n/data)
set(LUMAREX_L10N_OUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(LUMAREX_L10N_DATA
  ${LUMAREX_L10N_DATA_DIR}/keys.json
  ${LUMAREX_L10N_DATA_DIR}/de.json
  ${LUMAREX_L10N_DATA_DIR}/en.json
  ${LUMAREX_L10N_DATA_DIR}/es.json
  ${LUMAREX_L10N_DATA_DIR}/fr.json
  ${LUMAREX_L10N_DATA_DIR}/it.json
  ${LUMAREX_L10N_DATA_DIR}/ro.json)
set(LUMAREX_L10N_GENERATED
  ${LUMAREX_L10N_OUT_DIR}/l10n/app_localizations_accessors.inc
  ${LUMAREX_L10N_OUT_DIR}/l10n/app_localizations_tables.cpp
  ${LUMAREX_L10N_OUT_DIR}/l10n/app_localizations_index.cpp
  ${LUMAREX_L10N_OUT_DIR}/l10n/catalogue_constants.hpp)

add_custom_command(
  OUTPUT ${LUMAREX_L10N_GENERATED}
  COMMAND Python3::Interpreter ${LUMAREX_L10N_GENERATOR}
    --data ${LUMAREX_L10N_DATA_DIR}
    --out ${LUMAREX_L10N_OUT_DIR}
    --define webAppAddress=${LUMAREX_WEB_APP_ADDRESS}
    --define placeListSourceDomain=${LUMAREX_PLACE_LIST_SOURCE_DOMAIN}
  DEPENDS ${LUMAREX_L10N_GENERATOR} ${LUMAREX_L10N_DATA}
  COMMENT "Generating the message catalogue"
  VERBATIM)

target_sources(lumarex_core PRIVATE
  l10n/app_localizations.cpp
  l10n/catalogue_index.cpp
  l10n/markup_escape.cpp
  l10n/plural_rules.cpp
  ${LUMAREX_L10N_GENERATED})
target_include_directories(lumarex_core PUBLIC ${LUMAREX_L10N_OUT_DIR})
