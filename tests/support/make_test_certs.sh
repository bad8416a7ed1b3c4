#!/usr/bin/env bash
# Makes throw-away certificates for TLS tests into a folder, with the openssl command:
#   make_test_certs.sh DIR
# DIR/ca.pem            the test authority; trust it through a trust file
# DIR/server.pem, .key  for localhost, 127.0.0.1 and ::1, signed by ca.pem
# DIR/other.pem, .key   for other.example only, signed by ca.pem
# DIR/expired.pem, .key for localhost and 127.0.0.1, signed by ca.pem, valid only in 2020
# DIR/untrusted.pem, .key for localhost and 127.0.0.1, signed by an authority nobody trusts
# DIR/selfsigned.pem, .key for localhost and 127.0.0.1, signed by its own key, no authority
# DIR/<name>.sha256     each certificate's SHA-256 fingerprint, "AB:CD:..." on one line
# Keys are P-256 and unencrypted; the folder is the caller's to remove.
set -euo pipefail
dir=${1:?usage: make_test_certs.sh DIR}
mkdir -p "$dir"
cd "$dir"
export OPENSSL_CONF=/dev/null  # the system's defaults play no part

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }

authority() {  # name, subject
  key "$1"
  openssl req -x509 -new -key "$1.key" -sha256 -days 30 -subj "/CN=$2" -out "$1.pem" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
}

# name, authority, subjectAltName, then either "days N" or "dates START END" (YYYYMMDDhhmmssZ)
leaf() {
  local name=$1 ca=$2 san=$3
  local first=${san%%,*}
  key "$name"
  openssl req -new -key "$name.key" -subj "/CN=${first#DNS:}" -addext "subjectAltName=$san" \
    -out "$name.csr" 2>/dev/null
  local extensions=$name.ext
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n' \
    "$san" >"$extensions"
  if [ "$4" = days ]; then
    openssl x509 -req -in "$name.csr" -CA "$ca.pem" -CAkey "$ca.key" -CAcreateserial -sha256 -days "$5" \
      -extfile "$extensions" -out "$name.pem" 2>/dev/null
  else
    # Dates in the past need the ca command, whose database lives in a folder of its own.
    local db=$name.ca
    mkdir -p "$db"
    : >"$db/index.txt"
    printf '[ca]\ndefault_ca=test\n[test]\ndatabase=%s/index.txt\nnew_certs_dir=%s\nserial=%s/serial\n' \
      "$db" "$db" "$db" >"$db/ca.cnf"
    printf 'default_md=sha256\npolicy=any\nunique_subject=no\n[any]\ncommonName=supplied\n' >>"$db/ca.cnf"
    echo 01 >"$db/serial"
    openssl ca -batch -notext -config "$db/ca.cnf" -cert "$ca.pem" -keyfile "$ca.key" -in "$name.csr" \
      -startdate "$5" -enddate "$6" -extfile "$extensions" -out "$name.pem" 2>/dev/null
    rm -rf "$db"
  fi
  rm -f "$name.csr" "$extensions"
}

# A server's own certificate, signed by its own key: no authority (CA:FALSE, no keyCertSign).
selfsigned() {
  key selfsigned
  openssl req -x509 -new -key selfsigned.key -sha256 -days 30 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -addext basicConstraints=critical,CA:FALSE \
    -addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=serverAuth -out selfsigned.pem
}

authority ca "Quillo Test Authority"
authority untrusted-ca "Untrusted Test Authority"
leaf server ca "DNS:localhost,IP:127.0.0.1,IP:::1" days 30
leaf other ca "DNS:other.example" days 30
leaf expired ca "DNS:localhost,IP:127.0.0.1" dates 20200101000000Z 20210101000000Z
leaf untrusted untrusted-ca "DNS:localhost,IP:127.0.0.1" days 30
selfsigned
rm -f ./*.srl untrusted-ca.key
for cert in ca server other expired untrusted selfsigned; do
  openssl x509 -in "$cert.pem" -noout -fingerprint -sha256 | sed 's/^.*=//' >"$cert.sha256"
done
