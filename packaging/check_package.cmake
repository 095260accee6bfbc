# Builds the .deb of a finished build, unpacks it and runs what it installs.
#   cmake -DBUILD_DIR=<build> -DWINDOW=<0|1> -DVERSION=<version> -P check_package.cmake
# WINDOW tells whether the build has the window (srcpick) in it.
cmake_minimum_required(VERSION 3.25)

set(work ${BUILD_DIR}/packaging-check)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_in haystack needle what)
  string(FIND "${haystack}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: '${needle}' is missing in:\n${haystack}")
  endif()
endfunction()

get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
find_program(cpack NAMES cpack HINTS ${cmake_bin} REQUIRED)
run(${cpack} --config ${BUILD_DIR}/CPackConfig.cmake -B ${work}/out)
file(GLOB debs ${work}/out/*.deb)
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "want one .deb in ${work}/out, found: ${debs}")
endif()

run(dpkg-deb --field ${debs} Package Depends)
expect_in("${out}" "Package: srcpick\n" "package name")
expect_in("${out}" "libcurl" "dependencies")
set(files usr/bin/srcpick-cli usr/share/man/man1/srcpick-cli.1.gz
          usr/share/bash-completion/completions/srcpick-cli)
if(WINDOW)
  expect_in("${out}" "libqt6widgets6" "dependencies")
  expect_in("${out}" "qt6-qpa-plugins" "dependencies")
  # Without a CJK font every caption of the window is an empty box.
  expect_in("${out}" "fonts-wqy-microhei | fonts-wqy-zenhei | fonts-noto-cjk" "dependencies")
  list(APPEND files usr/bin/srcpick usr/share/applications/srcpick.desktop usr/share/man/man1/srcpick.1.gz)
  foreach(size 16 22 24 32 48 64 128 256)
    list(APPEND files usr/share/icons/hicolor/${size}x${size}/apps/srcpick.png)
  endforeach()
endif()

set(root ${work}/root)
run(dpkg-deb --extract ${debs} ${root})
foreach(f ${files})
  if(NOT EXISTS ${root}/${f})
    message(FATAL_ERROR "the package lacks /${f}")
  endif()
endforeach()

run(${root}/usr/bin/srcpick-cli --version)
expect_in("${out}" "srcpick-cli ${VERSION}\n" "--version")

# The man pages: gzipped roff made from the help text, every option in it.
run(gzip -dc ${root}/usr/share/man/man1/srcpick-cli.1.gz)
expect_in("${out}" ".TH SRCPICK-CLI 1" "srcpick-cli.1")
expect_in("${out}" ".SH EXIT STATUS" "srcpick-cli.1")
foreach(option method data header cookie proxy no-redirect include raw before after url all count json)
  string(REPLACE "-" "\\-" roff_option "--${option}")
  expect_in("${out}" "${roff_option}" "srcpick-cli.1")
endforeach()

file(WRITE ${work}/page.html "<p>id=1;</p>\r\n<p>ID=2;</p>\r\n")
run(${root}/usr/bin/srcpick-cli extract -B id= -A "\;" --all ${work}/page.html)
expect_in("${out}" "id=1;\nID=2;\n" "extract --all")

# The completion, asked as bash asks it: the line typed so far (a trailing
# space starts a new word) -> the words it offers.
set(completion ${root}/usr/share/bash-completion/completions/srcpick-cli)
file(WRITE ${work}/complete.sh "source '${completion}'
line=\"srcpick-cli $1\"
read -ra COMP_WORDS <<< \"$line\"
[[ $line == *' ' ]] && COMP_WORDS+=('')
COMP_CWORD=$((\${#COMP_WORDS[@]} - 1))
_srcpick_cli
echo \"\${COMPREPLY[*]}\"
")
function(expect_completion line want)
  run(bash ${work}/complete.sh "${line}")
  if(NOT out STREQUAL "${want}\n")
    message(FATAL_ERROR "completion of '${line}': want '${want}', got '${out}'")
  endif()
endfunction()
expect_completion(" " "fetch extract batch --help --version")
expect_completion("fetch --me" "--method")
expect_completion("fetch -X " "")  # any method: nothing to offer
expect_completion("extract --be" "--before")
expect_completion("batch --ret" "--retry --retry-max-time")  # the request options of every command
expect_completion("extract -B a -A b ${work}/pa" "${work}/page.html")

if(WINDOW)
  run(${root}/usr/bin/srcpick --version)
  expect_in("${out}" "srcpick ${VERSION}\n" "srcpick --version")
  run(gzip -dc ${root}/usr/share/man/man1/srcpick.1.gz)
  expect_in("${out}" ".TH SRCPICK 1" "srcpick.1")
  file(READ ${root}/usr/share/applications/srcpick.desktop entry)
  expect_in("${entry}" "Name[zh_CN]=开发人员工具【解析源码】" "desktop entry")
  expect_in("${entry}" "Exec=srcpick" "desktop entry")
  find_program(validate desktop-file-validate)
  if(validate)
    run(${validate} ${root}/usr/share/applications/srcpick.desktop)
  endif()
  # The window takes no options but --help and --version: it is up when it is still running after
  # a few seconds on Qt's offscreen platform.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${root}/usr/bin/srcpick
                  TIMEOUT 3 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc MATCHES "timeout")
    message(FATAL_ERROR "the installed window ended at once (${rc}):\n${out}\n${err}")
  endif()
endif()
file(REMOVE_RECURSE ${work})
message(STATUS "package ok: ${debs}")
