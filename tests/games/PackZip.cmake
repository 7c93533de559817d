# Packs every file and folder of the current directory into the zip archive OUT, with names
# relative to it (file(ARCHIVE_CREATE) names entries from the current directory).
#
#   cmake -DOUT=<archive> -P PackZip.cmake     (run in the folder to pack)
file(GLOB members RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
list(SORT members)
file(ARCHIVE_CREATE OUTPUT ${OUT} PATHS ${members} FORMAT zip)
