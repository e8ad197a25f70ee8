# Writes the page's service worker (OUT) from its source (IN): the files it keeps (FILES, a list
# of names in the folder WWW) and the build's id, a hash of their names and contents, so that
# any change of a file gives a new service worker and so a new cache. What else WWW holds (a
# file an older build made and this one no longer does) is taken away: the folder served is
# the page's files and its service worker, no more.
cmake_minimum_required(VERSION 3.25)
set(list "")
set(contents "")
foreach(file ${FILES})
  file(SHA256 ${WWW}/${file} hash)
  string(APPEND contents "${file} ${hash}\n")
  if(list)
    string(APPEND list ", ")
  endif()
  string(APPEND list "'${file}'")
endforeach()
string(SHA256 id "${contents}")
string(SUBSTRING ${id} 0 16 VORN_BUILD_ID)
set(VORN_PAGE_FILES "${list}")
configure_file(${IN} ${OUT} @ONLY)
get_filename_component(worker ${OUT} NAME)
file(GLOB present RELATIVE ${WWW} ${WWW}/*)
foreach(file ${present})
  if(NOT file IN_LIST FILES AND NOT file STREQUAL worker)
    message(STATUS "Taking away ${file}, which the page no longer has")
    file(REMOVE_RECURSE ${WWW}/${file})
  endif()
endforeach()
