# fuzz_jpeg, fuzz_gif, fuzz_webp, fuzz_avif, fuzz_svg, fuzz_icon: libFuzzer over
# one kind's decoder and header reading each (icon: ICO and BMP, one target
# per kind name below). The decoders' own libraries are Debian's, loaded at
# run time, so only our side of each binding is instrumented.
foreach(pair jpeg:Jpeg gif:Gif webp:Webp avif:Avif svg:Svg icon:Ico bmp:Bmp)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 name)
  list(GET pair 1 kind)
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/PictureFuzzer.cpp)
  target_compile_definitions(fuzz_${name} PRIVATE GLINTROVE_FUZZ_KIND=${kind})
  target_link_libraries(fuzz_${name} PRIVATE glintrove_picture glintrove_platform)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  glintrove_warnings(fuzz_${name})
endforeach()
