# Builds the page (ui/) with its own toolchain and turns the result into a C++ asset table
# that kv_webui compiles in. Runs again when a page source changes.
set(KV_UI_DIR ${PROJECT_SOURCE_DIR}/ui)
if(KV_UI_FROM_BUILD)
  # The page another build folder has built: compiled in as it stands, never built here.
  set(KV_UI_DIST_DIR ${KV_UI_FROM_BUILD}/ui-dist CACHE INTERNAL "Where the build puts the built page")
  set(kv_ui_table ${KV_UI_FROM_BUILD}/src/generated/webui_assets.cpp)
  # Made by that folder's build, which has to run first.
  set_source_files_properties(${kv_ui_table} PROPERTIES GENERATED TRUE)
  target_sources(kv_webui PRIVATE ${kv_ui_table})
  return()
endif()
set(KV_UI_DIST_DIR ${CMAKE_BINARY_DIR}/ui-dist CACHE INTERNAL "Where the build puts the built page")
if(NOT EXISTS ${KV_UI_DIR}/node_modules)
  message(FATAL_ERROR "ui/node_modules is missing: run scripts/setup first")
endif()
find_program(KV_NPM npm REQUIRED)
find_program(KV_BROTLI brotli REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

file(GLOB_RECURSE kv_ui_sources CONFIGURE_DEPENDS ${KV_UI_DIR}/src/* ${KV_UI_DIR}/public/*)
list(FILTER kv_ui_sources EXCLUDE REGEX "\\.test\\.[jt]sx?$")
set(kv_ui_table ${CMAKE_CURRENT_BINARY_DIR}/generated/webui_assets.cpp)
add_custom_command(
  OUTPUT ${kv_ui_table}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KV_UI_DIST_DIR}
  COMMAND ${KV_NPM} run --silent build -- --outDir ${KV_UI_DIST_DIR} --emptyOutDir --logLevel warn
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/webui/embed_assets.py
          ${KV_UI_DIST_DIR} ${PROJECT_SOURCE_DIR}/icons/icon.ico ${kv_ui_table}
  WORKING_DIRECTORY ${KV_UI_DIR}
  DEPENDS ${kv_ui_sources}
          ${KV_UI_DIR}/index.html ${KV_UI_DIR}/package.json ${KV_UI_DIR}/package-lock.json
          ${KV_UI_DIR}/vite.config.js
          ${CMAKE_CURRENT_SOURCE_DIR}/webui/embed_assets.py ${PROJECT_SOURCE_DIR}/icons/icon.ico
  COMMENT "Building the page and embedding it"
  VERBATIM)
target_sources(kv_webui PRIVATE ${kv_ui_table})
