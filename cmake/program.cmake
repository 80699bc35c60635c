# The program: the windowing and kernel stand-ins, the resources, the
# application and its dialogs, and the real main().

add_library(vantres STATIC res/vantrel_rc.cpp)
target_include_directories(vantres PUBLIC res platform)

add_library(vantplat STATIC
  platform/windows_core.cpp
  platform/message_queue.cpp
  platform/dialogs.cpp
  platform/person.cpp
  platform/headless_frontend.cpp
  platform/profile_file.cpp
  platform/profile.cpp
  platform/instance_lock.cpp)
target_include_directories(vantplat PUBLIC platform)
target_link_libraries(vantplat PUBLIC vantres vantcore)

add_library(vantapp STATIC
  app/vantrel.cpp
  app/dialogs/midicfg.cpp
  app/dialogs/splitset.cpp
  app/dialogs/about.cpp)
target_include_directories(vantapp PUBLIC app)
target_link_libraries(vantapp PUBLIC vantlib vantmidi vantplat)

find_package(Threads REQUIRED)
if(VANTREL_DESKTOP)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_library(vantdesktop STATIC platform/desktop_frontend.cpp platform/desktop_widgets.cpp)
  target_link_libraries(vantdesktop PUBLIC vantplat Qt6::Widgets)
  set(VANTREL_FRONT_END vantdesktop)
else()
  add_library(vantdesktop STATIC platform/no_desktop.cpp)
  target_link_libraries(vantdesktop PUBLIC vantplat)
endif()

add_executable(vantrel platform/main.cpp)
target_link_libraries(vantrel PRIVATE vantapp vantdesktop Threads::Threads)

install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES res/vantrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(VANTREL_DESKTOP)
  add_executable(icon_to_png res/icon_to_png.cpp)
  target_link_libraries(icon_to_png PRIVATE Qt6::Gui)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/vantrel.png
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:icon_to_png> ${CMAKE_BINARY_DIR}/vantrel.png
    DEPENDS icon_to_png res/vantrel_icon.xpm)
  add_custom_target(icon_png ALL DEPENDS ${CMAKE_BINARY_DIR}/vantrel.png)
  install(FILES ${CMAKE_BINARY_DIR}/vantrel.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
else()
  install(FILES res/vantrel_icon.xpm DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps RENAME vantrel.xpm)
endif()
install(TARGETS vantlib vantmidi LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
