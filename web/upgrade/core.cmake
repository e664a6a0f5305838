# The upgrade program's window-free core for the page's Upgrade tool, named here because the
# folders of upgrade/ also find Qt, ALSA and JACK: the model (common.txt, the catalogue, the
# data file, the one loader of an images folder), the window-free wizard logic (page table,
# navigation, layout rules, picture headers), the page templates, the check message and the
# transfer's schedule, and --check. Included by web/CMakeLists.txt after add_page_tool and
# toolkit_common exist.
set(UPGRADE_DIR ${TOOLKIT_ROOT}/upgrade)
add_library(upgrade_web_core STATIC
  ${UPGRADE_DIR}/model/upgrade_config.cpp
  ${UPGRADE_DIR}/model/message_catalogue.cpp
  ${UPGRADE_DIR}/model/cp932.cpp
  ${UPGRADE_DIR}/model/upgrade_data.cpp
  ${UPGRADE_DIR}/model/track_walker.cpp
  ${UPGRADE_DIR}/model/images_folder.cpp
  ${UPGRADE_DIR}/model/images_folder_loader.cpp
  ${UPGRADE_DIR}/midi/midi_device_list.cpp
  ${UPGRADE_DIR}/midi/midi_reason_text.cpp
  ${UPGRADE_DIR}/transmit/check_message.cpp
  ${UPGRADE_DIR}/transmit/transfer_schedule.cpp
  ${UPGRADE_DIR}/resources/page_templates.cpp
  ${UPGRADE_DIR}/wizard/page_table.cpp
  ${UPGRADE_DIR}/wizard/page_navigation.cpp
  ${UPGRADE_DIR}/wizard/page_layout.cpp
  ${UPGRADE_DIR}/wizard/figure_geometry.cpp
  ${UPGRADE_DIR}/wizard/picture_reader.cpp
  ${UPGRADE_DIR}/wizard/picture_store.cpp
  ${UPGRADE_DIR}/check/check_findings.cpp
  ${UPGRADE_DIR}/check/config_check.cpp
  ${UPGRADE_DIR}/check/data_file_check.cpp
  ${UPGRADE_DIR}/check/picture_check.cpp
  ${UPGRADE_DIR}/check/images_check.cpp
)
target_include_directories(upgrade_web_core PUBLIC ${UPGRADE_DIR} ${UPGRADE_DIR}/midi)
target_link_libraries(upgrade_web_core PUBLIC toolkit_common toolkit_version)
add_page_tool(upgrade upgrade_web_core)
