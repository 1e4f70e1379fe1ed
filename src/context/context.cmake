# The 32x32 window icon goes into the context as raw RGBA pixels, decoded from
# icons/32x32.png at build time so that the PNG stays the one source.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(icon_png "${PROJECT_SOURCE_DIR}/icons/32x32.png")
set(icon_script "${CMAKE_CURRENT_SOURCE_DIR}/embed_icon_pixels.py")
set(icon_cpp "${CMAKE_CURRENT_BINARY_DIR}/embedded/default_window_icon.cpp")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/embedded")
add_custom_command(
  OUTPUT "${icon_cpp}"
  COMMAND Python3::Interpreter "${icon_script}" "${icon_png}" "${icon_cpp}" default_window_icon_rgba
  DEPENDS "${icon_png}" "${icon_script}"
  COMMENT "Embedding the pixels of icons/32x32.png")
target_sources(kavrin_context PRIVATE "${icon_cpp}")
