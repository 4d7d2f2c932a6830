#!/usr/bin/env python3
"""Test helper on botocore: signs requests independently of the app's signer,
and prepares buckets, objects, identity pools and IAM keys on a local
stand-in of the services. Reads a JSON list of steps on stdin and prints a
JSON list of results."""

import datetime
import json
import sys

import botocore.auth
import botocore.session
from botocore.awsrequest import AWSRequest
from botocore.config import Config
from botocore.credentials import Credentials
from botocore.exceptions import ClientError
from botocore.utils import percent_encode, percent_encode_sequence


def sign(step):
    """Signs like botocore's S3 client: path and query encoded by botocore's
    own serializer rules, then S3SigV4Auth over the resulting request."""
    path = "/".join(percent_encode(part, safe="/~") for part in step["path"].split("/"))
    url = f"{step['scheme']}://{step['host']}{path}"
    if step["query"]:
        url += "?" + percent_encode_sequence([tuple(pair) for pair in step["query"]])
    request = AWSRequest(method=step["method"], url=url, data=step["body"].encode("utf-8"),
                         headers=dict(step["headers"]))
    when = datetime.datetime.fromtimestamp(step["epochSeconds"], datetime.timezone.utc).replace(tzinfo=None)
    credentials = Credentials(step["accessKeyId"], step["secretAccessKey"], step["sessionToken"] or None)
    original = botocore.auth.get_current_datetime
    botocore.auth.get_current_datetime = lambda: when
    try:
        botocore.auth.S3SigV4Auth(credentials, "s3", step["region"]).add_auth(request)
    finally:
        botocore.auth.get_current_datetime = original
    return {"url": url, "headers": {name: value for name, value in request.headers.items()}}


class Stand:
    def __init__(self, endpoint, access_key="testing", secret="testing"):
        session = botocore.session.get_session()
        common = dict(region_name="us-east-1", endpoint_url=endpoint, aws_access_key_id=access_key,
                      aws_secret_access_key=secret)
        self.s3 = session.create_client("s3", config=Config(s3={"addressing_style": "path"}), **common)
        self.identity = session.create_client("cognito-identity", **common)
        self.iam = session.create_client("iam", **common)
        self.sts = session.create_client("sts", **common)

    def run(self, step):
        op = step["op"]
        if op == "bucket":
            self.s3.create_bucket(Bucket=step["bucket"])
            if step.get("versioned", True):
                self.s3.put_bucket_versioning(Bucket=step["bucket"],
                                              VersioningConfiguration={"Status": "Enabled"})
            return {}
        if op == "put":
            answer = self.s3.put_object(Bucket=step["bucket"], Key=step["key"],
                                        Body=bytes.fromhex(step["bodyHex"]))
            return {"versionId": answer.get("VersionId", "")}
        if op == "delete-all-versions":
            listing = self.s3.list_object_versions(Bucket=step["bucket"], Prefix=step["key"])
            for entry in listing.get("Versions", []) + listing.get("DeleteMarkers", []):
                if entry["Key"] == step["key"]:
                    self.s3.delete_object(Bucket=step["bucket"], Key=step["key"], VersionId=entry["VersionId"])
            return {}
        if op == "versions":
            listing = self.s3.list_object_versions(Bucket=step["bucket"])
            return {"versions": [{"key": v["Key"], "versionId": v["VersionId"],
                                  "epochMs": int(v["LastModified"].timestamp() * 1000)}
                                 for v in listing.get("Versions", [])]}
        if op == "pool":
            pool = self.identity.create_identity_pool(IdentityPoolName=step.get("name", "guests"),
                                                      AllowUnauthenticatedIdentities=True)
            return {"identityPoolId": pool["IdentityPoolId"]}
        if op == "role-credentials":
            # Temporary keys with a session token, as a guest identity gets them.
            role = self.iam.create_role(RoleName=step["role"], AssumeRolePolicyDocument=json.dumps({
                "Version": "2012-10-17",
                "Statement": [{"Effect": "Allow", "Principal": {"AWS": "*"}, "Action": "sts:AssumeRole"}]}))
            self.iam.put_role_policy(RoleName=step["role"], PolicyName="read", PolicyDocument=json.dumps({
                "Version": "2012-10-17",
                "Statement": [{"Effect": "Allow", "Action": "s3:*", "Resource": "*"}]}))
            keys = self.sts.assume_role(RoleArn=role["Role"]["Arn"], RoleSessionName="guest")["Credentials"]
            return {"accessKeyId": keys["AccessKeyId"], "secretAccessKey": keys["SecretAccessKey"],
                    "sessionToken": keys["SessionToken"]}
        raise ValueError(f"unknown step {op!r}")


def main():
    steps = json.load(sys.stdin)
    stand = None
    results = []
    for step in steps:
        if step["op"] == "sign":
            results.append(sign(step))
            continue
        if stand is None:
            stand = Stand(step["endpoint"])
        try:
            results.append(stand.run(step))
        except ClientError as error:
            results.append({"error": str(error)})
    json.dump(results, sys.stdout)


if __name__ == "__main__":
    main()
