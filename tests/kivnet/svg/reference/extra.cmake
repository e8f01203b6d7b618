# The reference renderer is linked into this program alone: it is the twin the icon renderer is
# compared with, never part of the product.
kiv_test_target(t kivnet_svg_reference_SvgReferenceTest)
if(t)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KIV_RSVG REQUIRED IMPORTED_TARGET librsvg-2.0 cairo)
  target_link_libraries(${t} PRIVATE PkgConfig::KIV_RSVG)
endif()
