# Wayland client code generated at build time from the protocol files installed on the
# system: libwayland-client, xkbcommon, wayland-scanner, the wayland-protocols package and
# the wlr protocols (layer shell, screencopy, virtual pointer), which live in a folder of
# their own.
#
#   nuvo_wayland_protocol(<target> <xml>)
#
# adds the client header and glue code of <xml> to <target>. <xml> is a path, or a name
# relative to NUVO_WAYLAND_PROTOCOLS_DIR ("stable/xdg-shell/xdg-shell.xml") or to
# NUVO_WLR_PROTOCOLS_DIR ("wlr-layer-shell-unstable-v1.xml"). The header is
# "<name>-client-protocol.h" on the target's public include path.

# The glue code wayland-scanner writes is C.
enable_language(C)

find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET GLOBAL xkbcommon)
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols)
pkg_get_variable(NUVO_WAYLAND_PROTOCOLS_PKGDATADIR wayland-protocols pkgdatadir)
set(NUVO_WAYLAND_PROTOCOLS_DIR "${NUVO_WAYLAND_PROTOCOLS_PKGDATADIR}"
    CACHE PATH "Folder of the wayland-protocols files (stable/, staging/, unstable/)")

pkg_get_variable(NUVO_WAYLAND_SCANNER_HINT wayland-scanner wayland_scanner)
find_program(NUVO_WAYLAND_SCANNER NAMES wayland-scanner HINTS ${NUVO_WAYLAND_SCANNER_HINT}
             REQUIRED)

# Debian 12 ships the wlr protocols only inside the Rust crate's sources; other
# distributions have a wlr-protocols package.
file(GLOB NUVO_WLR_CANDIDATES LIST_DIRECTORIES true
     /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable)
list(SORT NUVO_WLR_CANDIDATES COMPARE NATURAL ORDER DESCENDING)
find_path(NUVO_WLR_PROTOCOLS_DIR wlr-layer-shell-unstable-v1.xml
          PATHS /usr/share/wlr-protocols/unstable /usr/local/share/wlr-protocols/unstable
                ${NUVO_WLR_CANDIDATES}
          NO_DEFAULT_PATH
          DOC "Folder of the wlr protocol files (wlr-layer-shell-unstable-v1.xml, ...)")
if(NOT NUVO_WLR_PROTOCOLS_DIR)
  message(FATAL_ERROR
          "wlr-layer-shell-unstable-v1.xml not found: install wlr-protocols "
          "(Debian: librust-wayland-protocols-dev) or set NUVO_WLR_PROTOCOLS_DIR")
endif()

function(nuvo_wayland_protocol target xml)
  if(IS_ABSOLUTE "${xml}")
    set(path "${xml}")
  elseif(EXISTS "${NUVO_WAYLAND_PROTOCOLS_DIR}/${xml}")
    set(path "${NUVO_WAYLAND_PROTOCOLS_DIR}/${xml}")
  elseif(EXISTS "${NUVO_WLR_PROTOCOLS_DIR}/${xml}")
    set(path "${NUVO_WLR_PROTOCOLS_DIR}/${xml}")
  else()
    message(FATAL_ERROR "Wayland protocol ${xml} not found in ${NUVO_WAYLAND_PROTOCOLS_DIR} "
                        "nor ${NUVO_WLR_PROTOCOLS_DIR}")
  endif()
  get_filename_component(name "${path}" NAME_WE)
  # One folder per target, so two targets may generate the same protocol.
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}-wayland")
  add_custom_command(
    OUTPUT "${out}/${name}-client-protocol.h" "${out}/${name}-protocol.c"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out}"
    COMMAND ${NUVO_WAYLAND_SCANNER} client-header "${path}" "${out}/${name}-client-protocol.h"
    COMMAND ${NUVO_WAYLAND_SCANNER} private-code "${path}" "${out}/${name}-protocol.c"
    DEPENDS "${path}"
    COMMENT "wayland-scanner ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}/${name}-client-protocol.h" "${out}/${name}-protocol.c")
  target_include_directories(${target} PUBLIC "${out}")
  target_link_libraries(${target} PUBLIC PkgConfig::WAYLAND_CLIENT)
endfunction()
