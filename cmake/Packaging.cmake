# Debian package of everything `cmake --install` puts in place:
#   cmake --build <dir> && cd <dir> && cpack -G DEB
set(CPACK_PACKAGE_NAME glintrove)
set(CPACK_PACKAGE_VENDOR "The Glintrove developers")
set(CPACK_PACKAGE_CONTACT "The Glintrove developers <glintrove@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian wants the long description in lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Glintrove finds the PNG pictures and emotion icons that an Internet"
       "Explorer web cache inside a Wine prefix keeps in files named *.bin, lists"
       "and previews them, and copies the ticked ones into a folder as .png files."
       "glintrove-cli does the same from the command line.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Qt opens its window-system plugins at run time, where no library scan sees
# them; the picture-format plugins (JPEG, ICO) come with libqt6gui6.
set(glintrove_depends "qt6-qpa-plugins")
# libpng is loaded when a preview first needs it, where no library scan sees
# it; the preview is what the program is for, so it is a dependency.
list(APPEND glintrove_depends "libpng16-16 (>= 1.6.2)")
find_program(GLINTROVE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(GLINTROVE_DPKG_SHLIBDEPS)
  # The libraries the programs link, with the versions they need, are appended.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  list(APPEND glintrove_depends
       "libqt6widgets6 (>= 6.4)" "libqt6gui6 (>= 6.4)" "libqt6core6 (>= 6.4)"
       "libstdc++6 (>= 12)" "libc6 (>= 2.34)")
endif()
list(JOIN glintrove_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Loaded the first time a cache, a body or a picture of a kind needs them,
# where no library scan sees them either: without one, only what needs it
# fails, naming the package.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libsqlite3-0 (>= 3.31), libbrotli1 (>= 1.0), libzstd1 (>= 1.4.0), libjpeg62-turbo (>= 1:2.0), libgif7 (>= 5.1), libwebp7 (>= 1.2), libwebpdemux2 (>= 1.2), libavif15 (>= 0.11), librsvg2-2 (>= 2.52)")

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/fuzz/corpus/" "/fuzz/artifacts/")

include(CPack)
