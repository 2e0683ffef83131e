# The preview forms of the media modes: video and audio (TPlaymovieForm) and
# the universal mode's viewers (TPlayAllForm). Included from the console's
# CMakeLists, so that the preview folder's other forms keep their own list.
add_library(quorvel_preview_media STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tplaymovieform.cpp ${CMAKE_CURRENT_LIST_DIR}/tplaymovieform.h
  ${CMAKE_CURRENT_LIST_DIR}/tplayallform.cpp ${CMAKE_CURRENT_LIST_DIR}/tplayallform.h
  ${CMAKE_CURRENT_LIST_DIR}/previewplacement.cpp ${CMAKE_CURRENT_LIST_DIR}/previewplacement.h
)
target_link_libraries(quorvel_preview_media PUBLIC quorvel_playback_media quorvel_model Qt6::Widgets)
