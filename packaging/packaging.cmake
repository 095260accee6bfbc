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

# Man pages and the bash completion are made from the programs' --help text
# at build time, so an option added to the help reaches them on the next build.
find_program(SRCPICK_PYTHON python3)
set(srcpick_docs "")
function(srcpick_help_docs program)
  if(NOT TARGET ${program} OR NOT SRCPICK_PYTHON)
    return()
  endif()
  set(man ${CMAKE_BINARY_DIR}/doc/${program}.1.gz)
  add_custom_command(OUTPUT ${man}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${SRCPICK_PYTHON} ${srcpick_packaging_dir}/from_help.py man $<TARGET_FILE:${program}>
            ${PROJECT_VERSION} ${man}
    DEPENDS ${program} ${srcpick_packaging_dir}/from_help.py VERBATIM)
  install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(outputs ${man})
  if(program STREQUAL "srcpick-cli")
    set(completion ${CMAKE_BINARY_DIR}/doc/${program}.bash)
    add_custom_command(OUTPUT ${completion}
      COMMAND ${SRCPICK_PYTHON} ${srcpick_packaging_dir}/from_help.py completion $<TARGET_FILE:${program}>
              ${completion}
      DEPENDS ${program} ${srcpick_packaging_dir}/from_help.py VERBATIM)
    install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME ${program})
    list(APPEND outputs ${completion})
  endif()
  add_custom_target(${program}_docs ALL DEPENDS ${outputs})
endfunction()
srcpick_help_docs(srcpick-cli)
srcpick_help_docs(srcpick)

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
  # The captions are Chinese: without a CJK font every one is an empty box.
  string(APPEND srcpick_depends "qt6-qpa-plugins, fonts-wqy-microhei | fonts-wqy-zenhei | fonts-noto-cjk")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${srcpick_depends}")
include(CPack)

# The package is checked like everything else: built, unpacked, and run.
if(SRCPICK_BUILD_TESTS AND TARGET srcpick-cli)
  add_test(NAME packaging.deb
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWINDOW=$<TARGET_EXISTS:srcpick>
                   -DVERSION=${PROJECT_VERSION}
                   -P ${srcpick_packaging_dir}/check_package.cmake)
  set_tests_properties(packaging.deb PROPERTIES TIMEOUT 300)
endif()
