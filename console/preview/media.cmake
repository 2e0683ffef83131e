# The preview forms of the media modes: video and audio (TPlaymovieForm) and
# the universal mode's viewers (TPlayAllForm), on the media playback library.
target_sources(quorvel_preview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mediapreview.cpp ${CMAKE_CURRENT_LIST_DIR}/mediapreview.h
  ${CMAKE_CURRENT_LIST_DIR}/tplaymovieform.cpp ${CMAKE_CURRENT_LIST_DIR}/tplaymovieform.h
  ${CMAKE_CURRENT_LIST_DIR}/tplayallform.cpp ${CMAKE_CURRENT_LIST_DIR}/tplayallform.h
)
target_link_libraries(quorvel_preview PUBLIC quorvel_playback_media)
