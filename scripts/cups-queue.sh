#!/usr/bin/env bash
# Makes the print queue the printing test prints to: starts cupsd when it is
# not running and adds the queue VelmoriaPDF with the cups-pdf back end (which
# writes each job as a PDF file). Exits non-zero, with the reason on stdout,
# when that cannot be done.
set -u
# lpstat's answers are read below in English, whatever locale the caller runs in
export LC_ALL=C
QUEUE=${1:-VelmoriaPDF}
running() { lpstat -r 2>/dev/null | grep -q "is running"; }
if ! command -v lpstat >/dev/null || ! command -v cupsd >/dev/null; then
  echo "CUPS is not installed (scripts/install-deps.sh installs cups and printer-driver-cups-pdf)"
  exit 1
fi
if ! running; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "cupsd is not running and only root can start it here"
    exit 1
  fi
  cupsd >/dev/null 2>&1 || true
  for _ in $(seq 1 50); do running && break; sleep 0.2; done
fi
if ! running; then
  echo "cupsd could not be started"
  exit 1
fi
if ! lpstat -p "$QUEUE" >/dev/null 2>&1; then
  PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  [ -f "$PPD" ] || PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd
  if [ ! -f "$PPD" ]; then
    echo "the cups-pdf driver is not installed (printer-driver-cups-pdf)"
    exit 1
  fi
  if ! out=$(lpadmin -p "$QUEUE" -E -v cups-pdf:/ -P "$PPD" 2>&1); then
    echo "could not add the queue $QUEUE: $out"
    exit 1
  fi
fi
# PostScript made by pdftocairo keeps the fonts' Unicode names, so that the
# PDF cups-pdf writes from it still holds the texts as texts.
lpadmin -p "$QUEUE" -o pdftops-renderer-default=pdftocairo >/dev/null 2>&1 || true
cupsenable "$QUEUE" >/dev/null 2>&1 || true
cupsaccept "$QUEUE" >/dev/null 2>&1 || true
lpstat -p "$QUEUE" >/dev/null 2>&1 || { echo "the queue $QUEUE is not there"; exit 1; }
echo "queue $QUEUE ready"
