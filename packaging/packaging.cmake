# Installation and the Debian package: the window (srcpick), its command-line
# twin (srcpick-cli), the desktop entry that puts the window in the desktop's
# application menu, and the icon in the hicolor theme's sizes.
#
#   cmake --install build --prefix /usr/local          # straight onto this machine
#   cpack --config build/CPackConfig.cmake -B build/packages   # build/packages/srcpick_<version>_<arch>.deb
include(GNUInstallDirs)

set(srcpick_packaging_dir ${CMAKE_CURRENT_LIST_DIR})

if(TARGET srcpick-cli)
  install(TARGETS srcpick-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET srcpick)
  install(TARGETS srcpick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${srcpick_packaging_dir}/srcpick.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${srcpick_packaging_dir}/icons/${size}/srcpick.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME srcpick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR srcpick)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fetch a web page's source and pull values out of it")
set(CPACK_PACKAGE_DESCRIPTION "srcpick is a small desktop tool for people who pull values out of web
pages: it fetches a page's source and finds the text that runs from a
given before-text to an after-text. srcpick-cli does the same from the
command line, for scripts.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "srcpick developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link come from dpkg-shlibdeps (dpkg-dev); Qt's
# platform plugins are loaded at run time, where it cannot see them.
find_program(SRCPICK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SRCPICK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(srcpick_depends "")
else()
  set(srcpick_depends "libc6, libstdc++6, libcurl4, libicu72, libpcre2-16-0")
  if(TARGET srcpick)
    string(APPEND srcpick_depends ", libqt6core6, libqt6gui6, libqt6widgets6")
  endif()
endif()
if(TARGET srcpick)
  if(srcpick_depends)
    string(APPEND srcpick_depends ", ")
  endif()
  string(APPEND srcpick_depends "qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${srcpick_depends}")
include(CPack)

# The package is checked like everything else: built, unpacked, and run.
if(SRCPICK_BUILD_TESTS AND TARGET srcpick-cli)
  add_test(NAME packaging.deb
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWINDOW=$<TARGET_EXISTS:srcpick>
                   -P ${srcpick_packaging_dir}/check_package.cmake)
  set_tests_properties(packaging.deb PROPERTIES TIMEOUT 300)
endif()
