# The conversions of the musl build, checked on musl itself: the platform tests link GoogleTest
# and glibc's libstdc++, so they run the same sources on glibc. The check takes the port's
# conversion objects as built for the product, without the process entry.
add_executable(zero_musl_conversions_check ${CMAKE_CURRENT_LIST_DIR}/conversions_check.cpp
    "$<FILTER:$<TARGET_OBJECTS:zero_linux_platform_musl>,INCLUDE,/(conversions|iconv_conversion|code_pages|last_error)\\.cpp>")
target_include_directories(zero_musl_conversions_check PRIVATE src)
target_compile_options(zero_musl_conversions_check PRIVATE ${ZERO_WARNINGS} ${ZERO_PRODUCT_FLAGS}
    ${ZERO_M32} -O2 -g)
target_link_options(zero_musl_conversions_check PRIVATE ${ZERO_M32} -no-pie)
target_link_libraries(zero_musl_conversions_check PRIVATE zero_musl)
add_test(NAME platform/musl/conversions COMMAND zero_musl_conversions_check)
