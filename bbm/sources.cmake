# Sources of the bad-block core and of the schemes. The schemes register themselves from
# static initialisers in link order, and the link order is the order of this list: the
# registry (and its listing) shows the schemes in the order written here, "None" first
# and "Skip Bad Blocks" second.
#
# The scheme units compile with include/, alg/, bbm/, bbm/ecc/ and bbm/schemes/ only: a
# scheme reaches the device through the algorithm's calls on it, never through nand/ or
# sim/. Add each new unit to NANDALG_BBM_SCHEMES under its family's heading.
set(_bbm_dir ${CMAKE_CURRENT_LIST_DIR})
set(_s ${_bbm_dir}/schemes)

set(NANDALG_BBM_SCHEMES
  # Reference schemes.
  ${_bbm_dir}/BBMgr_None.cpp
  ${_bbm_dir}/BBMgr_Skip.cpp

  # Skip clones, registration-only units, MLC skips, own mark detection, navigation skips.
  ${_s}/BBMgr_SkipClone.cpp
  ${_s}/BBMgr_SkipNoBadRange.cpp
  ${_s}/BBMgr_SkipBlock0Fixed.cpp
  ${_s}/BBMgr_SkipMlcPages.cpp
  ${_s}/BBMgr_Skip_BBMark.cpp
  ${_s}/BBMgr_Skip_Solvarin.cpp
  ${_s}/BBMgr_Skip_RGB.cpp
  ${_s}/BBMgr_Skip_PRA.cpp
  ${_s}/BBMgr_ORD_TLVN4C.cpp
  ${_s}/BBMgr_Skip_Atmel_Largepage.cpp
  ${_s}/BBMgr_Skip_Monahans_ECC.cpp
  ${_s}/BBMgr_Block0OnlyType.cpp
  ${_s}/BBMgr_SKIP_OMAP4JQ2250.cpp
  ${_s}/BBMgr_Skip_BCH24EC.cpp
  ${_s}/BBMgr_Skip_with_Check_image_ECC.cpp
  ${_s}/BBMgr_Skip_With_3ByteECC.cpp
  ${_s}/BBMgr_SkipWithECC.cpp
  ${_s}/BBMgr_Skip_MLC.cpp
  ${_s}/BBMgr_Skip_MLC2.cpp
  ${_s}/BBMgr_Skip_MLC3.cpp
  ${_s}/BBMgr_Skip_MLC4.cpp
  ${_s}/BBMgr_Skip_MLC5.cpp
  ${_s}/BBMgr_None_IgnoreBB.cpp
  ${_s}/BBMgr_Skip_MTK8636.cpp
  ${_s}/BBMgr_Mirvel_Nav_Skip.cpp
  ${_s}/BBMgr_Corsifax_Nav_Skip.cpp

  # Region skips: 1000-block zones, three partitions, system block, fixed layouts.
  ${_s}/BBMgr_1000_Logical_Block_Skip.cpp
  ${_s}/BBMgr_2_1000_LogBlock_Skip.cpp
  ${_s}/BBMgr_DornMP.cpp
  ${_s}/BBMgr_QuindarQ6_Skip.cpp
  ${_s}/BBMgr_Lunarwick2.cpp
  ${_s}/BBMgr_Lunarwick2_1.cpp

  # Read-back window and skips that hand over pages of their own.
  ${_s}/BBMgr_ReadBack.cpp
  ${_s}/BBMgr_Skip_HCC_EFFS.cpp
  ${_s}/BBMgr_Skip_BBT.cpp
  ${_s}/BBMgr_Skip_Nuvik.cpp
  ${_s}/BBMgr_Skip_LOQ.cpp

  # Partition template: Qualcomm base, QMP template, copies and subclasses.
  ${_s}/BBMgr_Qualcomm.cpp
  ${_s}/BBMgr_QualcommMPF.cpp
  ${_s}/BBMgr_Marvell.cpp
  ${_s}/BBMgr_InfinionMPF.cpp
  ${_s}/BBMgr_SkipMPF_MLC.cpp
  ${_s}/BBMgr_YorviKVEMPF.cpp
  ${_s}/BBMgr_PelloxMPF_V21.cpp
  ${_s}/BBMgr_PelloxMPF.cpp
  ${_s}/BBMgr_Skip_MPF_OMAP.cpp
  ${_s}/BBMgr_QMP_spBBM.cpp
  ${_s}/BBMgr_PelloxMPF_V2.cpp
  ${_s}/BBMgr_QMP_BRCM_ECC.cpp
  ${_s}/BBMgr_PelloxMPF_V3.cpp
  ${_s}/MarvellMPF.cpp
  ${_s}/BBMgr_PelloxMPF_V4.cpp
  ${_s}/BBMgr_PelloxMPF_V41.cpp
  ${_s}/BBMgr_MP_with_MX6BCH_ECC.cpp

  # QMP v2.1 and the generic multi-partition family.
  ${_s}/BBMgr_QualcommMPF_21.cpp
  ${_s}/BBMgr_QualcommMPF_21_Enhance.cpp
  ${_s}/BBMgr_QMP_with_Partial_OOB_Region.cpp
  ${_s}/BBMgr_TR_K710_04.cpp
  ${_s}/BBMgr_QMP_v21_En_with_BB_Limitation.cpp
  ${_s}/BBMgr_GenericMPF.cpp
  ${_s}/BBMgr_XLoader_Skip.cpp
  ${_s}/BBMgr_NFC_ECC_Multiple_Parition.cpp

  # QMP copies with a twist: block map and mixed ECC, 256 partitions, XOR remapping.
  ${_s}/BBMgr_Skip_MixedECC.cpp
  ${_s}/BBMgr_Skip_ECC_BL.cpp
  ${_s}/BBMgr_Grenlow.cpp
  ${_s}/BBMgr_Skip_With_3ByteSAMECC.cpp
  ${_s}/BBMgr_Grenlow_UBI.cpp
  ${_s}/BBMgr_VQ300_Broadcom.cpp

  # Partition schemes with settings of their own: pages, EFS, two fixed, byte-sized.
  ${_s}/BBMgr_SkipMPF.cpp
  ${_s}/BBMgr_SkipMPF_OMAP.cpp
  ${_s}/BBMgr_SkipMPF_No_OMAP.cpp
  ${_s}/BBMgr_SkipMPF_V21.cpp
  ${_s}/BBMgr_QualcommEFS.cpp
  ${_s}/BBMgr_Qualcomm6280EFS.cpp
  ${_s}/BBMgr_QualcommSkipEFS.cpp
  ${_s}/BBMgr_KalgrenSkipType.cpp
  ${_s}/BBMgr_MTK_MTD_MP.cpp

  # UBI image schemes.
  ${_s}/BBMgr_UbiImage.cpp
  ${_s}/BBMgr_YORVIUBI.cpp
  ${_s}/BBMgr_N6YY_UBIFS.cpp
  ${_s}/BBMgr_UBIFSMPF.cpp
  ${_s}/BBMgr_TK3325W_MICRON_UBI.cpp

  # Partition template with a stored table, and its variants.
  ${_s}/BBMgr_MpfTable.cpp
  ${_s}/BBMgr_MPF_MECC.cpp
  ${_s}/BBMgr_GMPF_Xilinx_ECC_BBT.cpp
  ${_s}/BBMgr_GMPF_MPC8313_ECC_BBT.cpp
  ${_s}/BBMgr_MPF_IECC.cpp
  ${_s}/BBMgr_MPF_DaVinci.cpp

  # i.MX controller table schemes.
  ${_s}/BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp
  ${_s}/BBMgr_GMPF_NFC_IMX27_BBT.cpp
  ${_s}/BBMgr_GMPF_NFC_IMX35_BBT.cpp
  ${_s}/BBMgr_GMPF_NFC_IMX25_BBT.cpp

  # i.MX28 boot area.
  ${_s}/BBMgr_GMPF_NFC_IMX28_BBT.cpp

  # MTD-style tables from other bases.
  ${_s}/BBMgr_NFC_GMPF_LinBBT.cpp
  ${_s}/BBMgr_MPF_Uboot.cpp
  ${_s}/BBMgr_Skip_iMX51_2Kpage.cpp
  ${_s}/BBMgr_BBM_ZIMG.cpp

  # Per-partition bad-block rules.
  ${_s}/BBMgr_MBBS_MPF.cpp
  ${_s}/BBMgr_MBBS_MPF_BCH4.cpp
  ${_s}/BBMgr_MixedStyleMPF.cpp

  # Fixed-place pages and the boot header family.
  ${_s}/BBMgr_MappedMPF.cpp
  ${_s}/BBMgr_Skip_MPF_QLMM.cpp
  ${_s}/BBMgr_R7200_MPF_BBT.cpp
  ${_s}/BBMgr_Skip_RVN.cpp
  ${_s}/BBMgr_RvnSkip.cpp
  ${_s}/BBMgr_Skip_MX31.cpp
  ${_s}/BBMgr_Skip_MX51.cpp

  # MediaTek file-transfer layouts and re-mark skips.
  ${_s}/BBMgr_MtkFileTrans.cpp
  ${_s}/BBMgr_MTK.cpp
  ${_s}/BBMgr_MTK_FDM45.cpp
  ${_s}/BBMgr_SkipPlusOne.cpp
  ${_s}/BBMgr_MTK_Android_NAND_6516.cpp
  ${_s}/BBMgr_Skip_With_ReedSolomonECC.cpp

  # MediaTek YFR layouts.
  ${_s}/BBMgr_MTK_YFR.cpp
  ${_s}/BBMgr_MTK_YFR_V306.cpp

  # MediaTek V310.
  ${_s}/BBMgr_MTK_YFR_V310.cpp

  # Reserved-area schemes with a replacement table.
  ${_s}/BBMgrRBAVRT25.cpp
  ${_s}/BBMgrRBAVRT22.cpp
  ${_s}/BBMgrRBAVRT14.cpp
  ${_s}/BBMgrRBA4BCM.cpp
  ${_s}/BBMgrSOLMERE.cpp

  # Small lists, boot areas and table blocks.
  ${_s}/BBMgr_Skip_DornOne.cpp
  ${_s}/BBMgr_WOB_No_Map.cpp
  ${_s}/BBMgr_WOB_No_Map_Config.cpp
  ${_s}/BBMgr_MODE4.cpp
  ${_s}/BBMgr_MODE5.cpp
  ${_s}/BBMgr_FS.cpp

  # Monahans relocation-table family.
  ${_s}/BBMgr_Monahans.cpp
  ${_s}/BBMgr_Monahans_AtmelECC.cpp
  ${_s}/BBMgr_Monahans_InternalECC.cpp
  ${_s}/BBMgr_Monahans_InternalECC_V2.cpp
  ${_s}/BBMgr_Monahans_with_BCH_ECC.cpp
  ${_s}/BBMgr_Reserve_BBT.cpp
  ${_s}/BBMgr_BootRom.cpp

  # Stored bad-block tables with BCH codes.
  ${_s}/BBMgr_JxBbt.cpp
  ${_s}/BBMgr_Skip_JX_BBT_MPF_V2.cpp
  ${_s}/BBMgr_Skip_JX_BBT_MPF_V2_2PBBT.cpp
  ${_s}/BBMgr_Skip_JX_BBT.cpp
  ${_s}/BBMgr_Skip_JX_BBT_MPF.cpp
  ${_s}/BBMgr_ST_SKIP_BBT.cpp
  ${_s}/BBMgr_MP_BBT_with_12BitECC.cpp

  # Reserved-area schemes with formats of their own.
  ${_s}/BBMgr_Orvanta_RBA.cpp
  ${_s}/BBMgr_Zentrova_NAND.cpp
  ${_s}/BBMgr_BBM_PEV.cpp
  ${_s}/BBMgr_Skip_Partition_Table.cpp
  ${_s}/BBMgr_MTK_KRZ.cpp
  ${_s}/BBMgr_Skip_BBT_with_7ByteECC.cpp

  # Samsung GBBM 2 and GBBM 2.2.
  ${_s}/BBMgr_GBBM2.cpp
  ${_s}/BBMgr_GBBM2_UPCB.cpp
  ${_s}/BBMgr_GBBM22_KTPImageFormat.cpp
  ${_s}/BBMgr_GBBM22_Udra.cpp

  # XSR-style and Samsung file-system schemes.
  ${_s}/BBMgr_Samsung_GBBM2_XSR.cpp
  ${_s}/BBMgr_GBBM2_ZEL_RFS121.cpp
  ${_s}/BBMgr_ADI_XSR.cpp
  ${_s}/BBMgr_SamMS.cpp
  ${_s}/BBMgr_SAMSUNG_Pocketmory.cpp

  # FlashFX schemes.
  ${_s}/BBMgr_Datalight_v3.cpp
  ${_s}/BBMgr_Datalight_v41.cpp
  ${_s}/BBMgr_Datalight_v41_OMAP.cpp
  ${_s}/BBMgr_TI_XL_FFX3.cpp
  ${_s}/BBMgr_Datalight_v3_MVECC.cpp
  ${_s}/BBMgr_Datalight_v33.cpp
  ${_s}/BBMgr_Datalight_v33_BCM5892.cpp
  ${_s}/BBMgr_Datalight_FlashFX_Tera.cpp

  # ICERA, Drumo and the mixed KW3047 layout.
  ${_s}/BBMgr_IceraLayout.cpp
  ${_s}/BBMgr_ICERA.cpp
  ${_s}/BBMgr_ICERA_4bitECC.cpp
  ${_s}/BBMgr_ADI_Drumo.cpp
  ${_s}/BBMgr_VX_DRUMO.cpp
  ${_s}/BBMgr_Mixed_KW3047.cpp

  # Composite schemes.
  ${_s}/BBMgr_Fx41Composite.cpp
  ${_s}/BBMgr_Monahans_FX41_MIX.cpp
  ${_s}/BBMgr_QualcommMPF_21_FlashFX_Pro_4.cpp

)

# Everything else in bbm/ and bbm/ecc/: the base class, the registry, shared helpers, codes.
file(GLOB _bbm_core CONFIGURE_DEPENDS ${_bbm_dir}/*.cpp ${_bbm_dir}/ecc/*.cpp)
list(REMOVE_ITEM _bbm_core ${NANDALG_BBM_SCHEMES})
list(SORT _bbm_core)

# A scheme unit that is not in the list above is still linked (at the end), so no
# scheme is lost, but its place in the registry is then arbitrary: list it.
file(GLOB _bbm_found_schemes CONFIGURE_DEPENDS ${_s}/*.cpp)
set(_bbm_unlisted ${_bbm_found_schemes})
list(REMOVE_ITEM _bbm_unlisted ${NANDALG_BBM_SCHEMES})
list(SORT _bbm_unlisted)
foreach(_f ${_bbm_unlisted})
  message(WARNING "bbm/sources.cmake: scheme unit not in the registry order: ${_f}")
endforeach()

set(NANDALG_BBM_CORE_SOURCES ${_bbm_core})
set(NANDALG_BBM_SCHEME_SOURCES ${NANDALG_BBM_SCHEMES} ${_bbm_unlisted})
